# Sourced by benchmark scripts: start_loopback_nginx WORK ROOT [LOG_FORMAT] starts nginx on a free
# loopback port serving ROOT, with its files under WORK/nginx, and sets NGINX_URL and NGINX_PID (the
# caller stops it). With LOG_FORMAT every request is logged in that format to WORK/nginx.log.
free_loopback_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_loopback_nginx() {
  local work=$1 root=$2 format=${3:-} port logging="access_log off;"
  port=$(free_loopback_port)
  [ -n "$format" ] && logging="log_format req '$format'; access_log $work/nginx.log req;"
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 256; }
http {
  $logging
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$port;
    root $root;
    sendfile on;
    location / { default_type application/octet-stream; }
  }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" 2>/dev/null &
  NGINX_PID=$!
  NGINX_URL="http://127.0.0.1:$port"
  for _ in $(seq 100); do curl -s -o /dev/null "$NGINX_URL/" && break; sleep 0.05; done
}
