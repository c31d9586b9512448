# Sourced by the project's scripts: where the cached dependencies live and how Wine is run.
KORVANE_ROOT=${KORVANE_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# A CI runner may start us without HOME; Wine and the cache both want one.
export HOME=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
export KORVANE_DEPS=${KORVANE_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-deps}
export WINEPREFIX=${KORVANE_WINEPREFIX:-$KORVANE_DEPS/wine}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or desktop files on the host, no Mono/Gecko prompts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# ANSI code page 936 (GBK) inside Wine: the program's texts are GBK bytes.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8

# Starts a persistent wineserver and Wine's helper processes (services, the desktop). They start with the
# first program and keep its output handles open, so they must not start from a program whose output is
# ctest's pipe, or ctest would wait for them forever.
wine_warm_up() {
  wineserver -p 2>/dev/null || true
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
