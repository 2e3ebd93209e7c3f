#!/usr/bin/env bash
# A private WordPress for end-to-end tests, built from Debian's packages (wordpress, mariadb-server,
# php-fpm, php-mysql, php-xml, nginx) and reachable on 127.0.0.1 only.
#
#   wp.sh check                        exit 0 when the packages are installed, 77 when not
#   wp.sh start STATE_DIR [CACHE_DIR]  start the site, print its facts, return
#   wp.sh stop STATE_DIR               stop what start left running in STATE_DIR, by process id
#   wp.sh run STATE_DIR [CACHE_DIR]    start, print, then stay until SIGTERM/SIGINT (or until the
#                                      parent process is gone) and stop everything before leaving
#   wp.sh prepare CACHE_DIR            build the installed database once; a start with CACHE_DIR
#                                      copies it instead of installing again (seconds, not a minute)
#   wp.sh app-password STATE_DIR       make an application password for the site's user through
#                                      WordPress itself (the site must be running); prints it
#
# The blog also answers under URL/blocked, the way many hosts serve WordPress today: there
# xmlrpc.php answers 403 from nginx, everything else is the same blog. Application passwords
# are on (the site is a "local" environment, so plain HTTP is allowed for them).
#
# The facts go to standard output, one "KEY value" per line, "PORT <n>" first, and to
# STATE_DIR/site.env as KEY=value lines:
#   PORT, URL (the blog address, no "/" at its end), XMLRPC (URL + "/xmlrpc.php"), USER,
#   PASSWORD, CATEGORY_IDS ("2,3"), CATEGORY_NAMES ("Garden|Kitchen").
#
# Everything written lives in STATE_DIR (and CACHE_DIR): the MariaDB data folder and socket, the
# php-fpm pool socket, nginx's configuration, pid files, temp folders and logs (STATE_DIR/logs).
# No system service is used or changed and nothing under /etc is written: the site runs from a
# folder that holds copies of the package's top-level PHP files with its own wp-config.php, and
# links to the package's wp-admin and wp-includes, so the package's per-host configuration under
# /etc/wordpress is never needed.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wp_root=/usr/share/wordpress

site_user=quill
site_password="quill & ink's page"
site_categories="Garden|Kitchen"
db_password=wordpress-test-db

die() { echo "wp.sh: $*" >&2; exit 1; }

# State folders whose processes are stopped when this script fails (or, for run, whenever it
# ends), so that a failed start leaves nothing running.
cleanup=()
stop_on_exit=""
on_exit() {
  local rc=$? dir
  if [ $rc -ne 0 ] || [ -n "$stop_on_exit" ]; then
    for dir in "${cleanup[@]}"; do stop "$dir"; done
  fi
}
trap on_exit EXIT
# QM_WP_TRACE=1 prints how long each step took, to standard error.
trace() { [ -z "${QM_WP_TRACE:-}" ] || echo "wp.sh: ${EPOCHREALTIME} $*" >&2; }

php_fpm_binary() {
  local f
  f=$(ls /usr/sbin/php-fpm* 2>/dev/null | sort -V | tail -n 1 || true)
  echo "$f"
}

packages_present() {
  [ -f "$wp_root/wp-settings.php" ] && [ -x /usr/sbin/mariadbd ] && command -v mariadb-install-db >/dev/null &&
    command -v mariadb >/dev/null && [ -x /usr/sbin/nginx ] && [ -n "$(php_fpm_binary)" ] &&
    command -v php >/dev/null && command -v python3 >/dev/null || return 1
  local modules
  modules=$(php -m 2>/dev/null) || return 1
  grep -qx mysqli <<<"$modules" && grep -qx xml <<<"$modules"
}

as_root() { [ "$(id -u)" -eq 0 ]; }

# Unix socket paths are limited to about 100 bytes; a deep state folder gets a short one in /tmp.
socket_dir() {
  local state=$1
  if [ -f "$state/rundir" ]; then
    mkdir -p "$(cat "$state/rundir")" && cat "$state/rundir"
  elif [ ${#state} -le 70 ]; then
    mkdir -p "$state/run" && echo "$state/run" | tee "$state/rundir"
  else
    mktemp -d /tmp/qmwp.XXXXXX | tee "$state/rundir"
  fi
}

# A port below the kernel's ephemeral range that nothing listens on now; should another process
# take it before nginx does, nginx ends and start_nginx tries another.
free_port() {
  local port hex
  while :; do
    port=$((20000 + RANDOM % 12000))
    printf -v hex ':%04X ' "$port"
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null || break
  done
  echo "$port"
}

# Polls a condition (a command) until it holds or the deadline in seconds passes.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

# A pid counts as alive while it runs the program it was started as (not a zombie, not reused).
alive() {
  local pid=$1 name=$2 stat
  [ -r "/proc/$pid/stat" ] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  [[ "${stat#*) }" != Z* ]] || return 1
  tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "$name"
}

stop_pid() {
  local file=$1 name=$2 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  if [ -n "$pid" ] && alive "$pid" "$name"; then
    kill -TERM "$pid" 2>/dev/null || true
    if ! wait_for 60 eval "! alive $pid $name"; then
      kill -KILL "$pid" 2>/dev/null || true
      wait_for 10 eval "! alive $pid $name" || true
    fi
  fi
  rm -f "$file"
}

# --- MariaDB -----------------------------------------------------------------------------------

mariadb_args() {
  local state=$1 sock=$2
  local args=(--no-defaults --datadir="$state/mysql" --socket="$sock/mysql.sock"
              --pid-file="$state/mysql.pid" --skip-networking --skip-log-bin
              --tmpdir="$state/tmp" --log-error="$state/logs/mariadb.log"
              --innodb-buffer-pool-size=32M --innodb-log-file-size=16M
              --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci)
  as_root && args+=(--user=root)
  printf '%s\n' "${args[@]}"
}

sql() {
  local sock=$1; shift
  mariadb --no-defaults --socket="$sock/mysql.sock" -uroot "$@"
}

start_mariadb() {
  local state=$1 sock=$2 args
  mapfile -t args < <(mariadb_args "$state" "$sock")
  /usr/sbin/mariadbd "${args[@]}" </dev/null >>"$state/logs/mariadb.out" 2>&1 &
  echo $! >"$state/pids/mariadb"
  wait_for 60 sql "$sock" -e 'SELECT 1' >/dev/null 2>&1 ||
    die "MariaDB did not come up; see $state/logs/mariadb.log"
}

init_database() {
  local state=$1 sock=$2 user_args=()
  as_root && user_args=(--user=root)
  mariadb-install-db --no-defaults "${user_args[@]}" --datadir="$state/mysql" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    --innodb-log-file-size=16M >"$state/logs/mariadb-install.log" 2>&1 ||
    die "mariadb-install-db failed; see $state/logs/mariadb-install.log"
  start_mariadb "$state" "$sock"
  sql "$sock" -e "CREATE DATABASE wordpress CHARACTER SET utf8mb4;
    CREATE USER 'wordpress'@'localhost' IDENTIFIED BY '$db_password';
    GRANT ALL PRIVILEGES ON wordpress.* TO 'wordpress'@'localhost';"
}

# --- The site folder ---------------------------------------------------------------------------

write_site() {
  local state=$1 sock=$2 port=$3
  local doc="$state/site" url="http://127.0.0.1:$port"
  mkdir -p "$doc" "$state/wp-content/plugins" "$state/wp-content/themes" "$state/wp-content/uploads"
  # Entry files find wp-load.php and wp-config.php next to themselves (symbolic links would be
  # resolved back to the package folder), so the top-level files are copies.
  local f
  for f in "$wp_root"/*.php; do
    [ "$(basename "$f")" = wp-config.php ] || cp "$f" "$doc/"
  done
  ln -sfn "$wp_root/wp-admin" "$doc/wp-admin"
  ln -sfn "$wp_root/wp-includes" "$doc/wp-includes"
  cat >"$doc/wp-config.php" <<EOF
<?php
define('DB_NAME', 'wordpress');
define('DB_USER', 'wordpress');
define('DB_PASSWORD', '$db_password');
define('DB_HOST', 'localhost:$sock/mysql.sock');
define('DB_CHARSET', 'utf8mb4');
define('DB_COLLATE', '');
define('AUTH_KEY', 'quillmere-test-auth');
define('SECURE_AUTH_KEY', 'quillmere-test-secure-auth');
define('LOGGED_IN_KEY', 'quillmere-test-logged-in');
define('NONCE_KEY', 'quillmere-test-nonce');
define('AUTH_SALT', 'quillmere-test-auth-salt');
define('SECURE_AUTH_SALT', 'quillmere-test-secure-auth-salt');
define('LOGGED_IN_SALT', 'quillmere-test-logged-in-salt');
define('NONCE_SALT', 'quillmere-test-nonce-salt');
// The address follows this start's port, whatever the prepared database remembers.
define('WP_HOME', '$url');
define('WP_SITEURL', '$url');
define('WP_CONTENT_DIR', '$state/wp-content');
define('WP_CONTENT_URL', '$url/wp-content');
// Never wait on the internet: no update checks, no pingbacks, no cron requests.
define('WP_HTTP_BLOCK_EXTERNAL', true);
define('DISABLE_WP_CRON', true);
define('AUTOMATIC_UPDATER_DISABLED', true);
define('WP_AUTO_UPDATE_CORE', false);
define('WP_DEBUG', false);
// Application passwords over plain HTTP: WordPress allows them for local environments only.
define('WP_ENVIRONMENT_TYPE', 'local');
\$table_prefix = 'wp_';
if (!defined('ABSPATH')) {
    define('ABSPATH', __DIR__ . '/');
}
require_once ABSPATH . 'wp-settings.php';
EOF
}

install_site() {
  local state=$1
  QM_WP_DOCROOT="$state/site" QM_WP_USER="$site_user" QM_WP_PASSWORD="$site_password" \
    QM_WP_CATEGORIES="$site_categories" \
    php -d display_errors=stderr -d error_log="$state/logs/install-php.log" "$here/install.php" \
      >"$state/install.out" 2>"$state/logs/install.log" ||
    die "the WordPress install failed; see $state/logs/install.log"
  grep -q '^CATEGORY_IDS=' "$state/install.out" || die "the WordPress install gave no categories"
}

# --- php-fpm and nginx -------------------------------------------------------------------------

start_php_fpm() {
  local state=$1 sock=$2 run_as=() fpm
  fpm=$(php_fpm_binary)
  local user_lines=""
  if as_root; then
    run_as=(-R)
    user_lines=$'user = root\ngroup = root'
  fi
  cat >"$state/php-fpm.conf" <<EOF
[global]
pid = $state/php-fpm.pid
error_log = $state/logs/php-fpm.log
daemonize = no

[quillmere]
$user_lines
listen = $sock/php.sock
listen.mode = 0600
pm = static
pm.max_children = 4
catch_workers_output = yes
php_admin_value[error_log] = $state/logs/php-error.log
php_admin_flag[log_errors] = on
php_admin_flag[display_errors] = off
EOF
  "$fpm" "${run_as[@]}" --nodaemonize --fpm-config "$state/php-fpm.conf" </dev/null \
    >>"$state/logs/php-fpm.out" 2>&1 &
  echo $! >"$state/pids/php-fpm"
  wait_for 30 test -S "$sock/php.sock" || die "php-fpm did not come up; see $state/logs/php-fpm.log"
}

write_nginx_conf() {
  local state=$1 sock=$2 port=$3 user_line=""
  as_root && user_line="user root;"
  mkdir -p "$state/nginx-tmp"
  cat >"$state/nginx.conf" <<EOF
$user_line
worker_processes 1;
daemon off;
pid $state/nginx.pid;
error_log $state/logs/nginx-error.log;
events { worker_connections 64; }
http {
  access_log $state/logs/nginx-access.log;
  client_body_temp_path $state/nginx-tmp/body;
  fastcgi_temp_path $state/nginx-tmp/fastcgi;
  proxy_temp_path $state/nginx-tmp/proxy;
  uwsgi_temp_path $state/nginx-tmp/uwsgi;
  scgi_temp_path $state/nginx-tmp/scgi;
  default_type application/octet-stream;
  client_max_body_size 64m;
  server {
    listen 127.0.0.1:$port;
    server_name _;
    root $state/site;
    index index.php;
    location / { try_files \$uri \$uri/ /index.php?\$args; }
    # The same blog under /blocked, with its XML-RPC interface refused by the web server.
    location = /blocked/xmlrpc.php { return 403; }
    location ^~ /blocked/ { rewrite ^/blocked/(.*)\$ /\$1 last; }
    location ~ \.php\$ {
      try_files \$uri =404;
      fastcgi_pass unix:$sock/php.sock;
      fastcgi_param SCRIPT_FILENAME \$document_root\$fastcgi_script_name;
      fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
      fastcgi_param QUERY_STRING \$query_string;
      fastcgi_param REQUEST_METHOD \$request_method;
      fastcgi_param CONTENT_TYPE \$content_type;
      fastcgi_param CONTENT_LENGTH \$content_length;
      fastcgi_param REQUEST_URI \$request_uri;
      fastcgi_param DOCUMENT_URI \$document_uri;
      fastcgi_param DOCUMENT_ROOT \$document_root;
      fastcgi_param SERVER_PROTOCOL \$server_protocol;
      fastcgi_param REQUEST_SCHEME \$scheme;
      fastcgi_param GATEWAY_INTERFACE CGI/1.1;
      fastcgi_param SERVER_SOFTWARE nginx;
      fastcgi_param REMOTE_ADDR \$remote_addr;
      fastcgi_param REMOTE_PORT \$remote_port;
      fastcgi_param SERVER_ADDR \$server_addr;
      # WordPress builds its own links from these; with the port left out every page would
      # redirect to itself. Clients may send a Host without the port (or another name).
      fastcgi_param SERVER_NAME 127.0.0.1;
      fastcgi_param SERVER_PORT $port;
      fastcgi_param HTTP_HOST 127.0.0.1:$port;
    }
  }
}
EOF
}

# One plain HTTP request by bash itself: a Python start-up per poll is slow on a busy machine.
site_answers() {
  timeout 10 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" &&
    printf "GET /xmlrpc.php HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n" >&3 &&
    grep -q "XML-RPC server accepts POST requests only" <&3' _ "$1" 2>/dev/null
}

start_nginx() {
  local state=$1 sock=$2 tries port
  for tries in 1 2 3 4 5 6 7 8; do
    port=$(free_port)
    write_nginx_conf "$state" "$sock" "$port"
    write_site "$state" "$sock" "$port"
    /usr/sbin/nginx -c "$state/nginx.conf" -p "$state/" -e "$state/logs/nginx-error.log" </dev/null \
      >>"$state/logs/nginx.out" 2>&1 &
    echo $! >"$state/pids/nginx"
    # Another process may take the free port before nginx does: then nginx ends, and we retry.
    if wait_for 30 eval "site_answers $port || ! alive $(cat "$state/pids/nginx") nginx" &&
       alive "$(cat "$state/pids/nginx")" nginx; then
      echo "$port" >"$state/port"
      return 0
    fi
    stop_pid "$state/pids/nginx" nginx
  done
  die "nginx did not come up; see $state/logs/nginx-error.log and $state/logs/php-error.log"
}

# --- Commands ----------------------------------------------------------------------------------

stamp() {
  { cat "$here/wp.sh" "$here/install.php" "$here/app_password.php"; dpkg-query -W wordpress mariadb-server 2>/dev/null || true; } |
    sha256sum | cut -d' ' -f1
}

new_state() {
  local state=$1
  mkdir -p "$state/logs" "$state/pids" "$state/tmp"
}

# Builds CACHE_DIR/mysql (a cleanly shut down data folder of the installed site) once; parallel
# callers wait for the first one.
prepare() {
  local cache=$1
  mkdir -p "$cache"
  cache=$(cd "$cache" && pwd)
  exec 9>"$cache/.lock"
  flock 9
  if [ -f "$cache/stamp" ] && [ "$(cat "$cache/stamp")" = "$(stamp)" ] && [ -d "$cache/mysql" ]; then
    exec 9>&-
    return 0
  fi
  rm -rf "$cache/mysql" "$cache/stamp" "$cache/install.out" "$cache/work"
  local work="$cache/work" sock saved=("${cleanup[@]}")
  new_state "$work"
  cleanup+=("$work")
  sock=$(socket_dir "$work")
  trace "preparing"
  init_database "$work" "$sock"
  trace "database made"
  write_site "$work" "$sock" 80
  install_site "$work"
  trace "site installed"
  stop_pid "$work/pids/mariadb" mariadbd
  cleanup=("${saved[@]}")
  mv "$work/mysql" "$cache/mysql"
  cp "$work/install.out" "$cache/install.out"
  [ "$sock" = "$work/run" ] || rm -rf "$sock"
  rm -rf "$work"
  stamp >"$cache/stamp"
  exec 9>&-
}

start() {
  local state=$1 cache=${2:-} sock
  trace start
  packages_present || die "the WordPress packages are missing (scripts/deps.sh test installs them)"
  trace "packages checked"
  mkdir -p "$state"
  state=$(cd "$state" && pwd)
  [ ! -f "$state/pids/mariadb" ] || die "$state is already in use; stop it first"
  new_state "$state"
  cleanup+=("$state")
  sock=$(socket_dir "$state")
  if [ -n "$cache" ]; then
    prepare "$cache"
    cache=$(cd "$cache" && pwd)
    trace "prepared"
    cp -a "$cache/mysql" "$state/mysql"
    cp "$cache/install.out" "$state/install.out"
    start_mariadb "$state" "$sock"
  elif [ -f "$state/install.out" ]; then
    start_mariadb "$state" "$sock"
  else
    init_database "$state" "$sock"
    write_site "$state" "$sock" 80
    install_site "$state"
  fi
  trace "database up"
  start_php_fpm "$state" "$sock"
  trace "php-fpm up"
  start_nginx "$state" "$sock"

  trace "nginx up"
  local port url ids
  port=$(cat "$state/port")
  url="http://127.0.0.1:$port"
  ids=$(sed -n 's/^CATEGORY_IDS=//p' "$state/install.out")
  {
    echo "PORT=$port"
    echo "URL=$url"
    echo "XMLRPC=$url/xmlrpc.php"
    echo "USER=$site_user"
    echo "PASSWORD=$site_password"
    echo "CATEGORY_IDS=$ids"
    echo "CATEGORY_NAMES=$site_categories"
  } >"$state/site.env"
  sed 's/=/ /' "$state/site.env"
}

app_password() {
  local state=$1
  state=$(cd "$state" && pwd)
  QM_WP_DOCROOT="$state/site" QM_WP_USER="$site_user" \
    php -d display_errors=stderr -d error_log="$state/logs/app-password-php.log" "$here/app_password.php"
}

stop() {
  local state=$1
  [ -d "$state" ] || return 0
  state=$(cd "$state" && pwd)
  stop_pid "$state/pids/nginx" nginx
  stop_pid "$state/pids/php-fpm" php-fpm
  stop_pid "$state/pids/mariadb" mariadbd
  if [ -f "$state/rundir" ]; then
    local sock
    sock=$(cat "$state/rundir")
    case "$sock" in /tmp/qmwp.*) rm -rf "$sock" ;; esac
  fi
}

run() {
  local state=$1 cache=${2:-} parent=$PPID
  stop_on_exit=1
  trap 'exit 0' TERM INT HUP
  start "$state" "$cache"
  # Stay until told to stop, or until the process that started us is gone.
  while kill -0 "$parent" 2>/dev/null; do
    sleep 1 &
    wait $! || true
  done
}

case "${1:-}" in
  check) packages_present || exit 77 ;;
  start) [ $# -ge 2 ] || die "usage: wp.sh start STATE_DIR [CACHE_DIR]"; start "$2" "${3:-}" ;;
  stop) [ $# -ge 2 ] || die "usage: wp.sh stop STATE_DIR"; stop "$2" ;;
  run) [ $# -ge 2 ] || die "usage: wp.sh run STATE_DIR [CACHE_DIR]"; run "$2" "${3:-}" ;;
  app-password) [ $# -ge 2 ] || die "usage: wp.sh app-password STATE_DIR"; app_password "$2" ;;
  prepare) [ $# -ge 2 ] || die "usage: wp.sh prepare CACHE_DIR"; packages_present || exit 77; prepare "$2" ;;
  *) die "usage: wp.sh check|start|stop|run|prepare|app-password ..." ;;
esac
