# Sourced: a private X display (Xvfb) and a persistent wineserver for a batch of Wine runs.
start_xsession() {
  if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    local n
    for n in $(seq 91 140); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
      KORVANE_XVFB_PID=$!
      export DISPLAY=":$n"
      local i
      for i in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
      xdpyinfo >/dev/null 2>&1 && break
      kill "$KORVANE_XVFB_PID" 2>/dev/null; KORVANE_XVFB_PID=
    done
  fi
  # A wineserver of this prefix that was already running belongs to someone else's runs: leave it be at
  # the end. Servers of other prefixes are no reason to leave ours behind (it would keep a display that
  # is gone by then, and later runs' windows with it).
  KORVANE_OWN_WINESERVER=1
  prefix_server_running && KORVANE_OWN_WINESERVER=
  wine_warm_up
}
prefix_server_running() {
  # One name at a time: pgrep matches at most 15 characters of a process name and warns about a
  # longer pattern, an alternation of the names included (some versions then match nothing).
  local p name
  for name in wineserver wineserver32 wineserver64; do
    for p in $(pgrep -x "$name"); do
      # (the server may end meanwhile: the error of opening its environment is silenced too)
      tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
    done
  done
  return 1
}
stop_xsession() {
  [ -n "${KORVANE_OWN_WINESERVER:-}" ] && { wineserver -k 2>/dev/null || true; }
  [ -n "${KORVANE_XVFB_PID:-}" ] && kill "$KORVANE_XVFB_PID" 2>/dev/null || true
}
