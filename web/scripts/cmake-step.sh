#!/usr/bin/env bash
# The build's web steps. Several build directories (and scripts/install-deps) share one web/ and one
# dist/frontend, so each step holds a lock: two `npm ci` at once delete each other's node_modules, and
# two builds at once empty each other's output.
#   cmake-step.sh install   npm ci, unless node_modules is newer than package-lock.json
#   cmake-step.sh build     npm ci if needed, then npm run build
set -euo pipefail
web="$(cd "$(dirname "$0")/.." && pwd)"
lock_dir="$web/../dist"
mkdir -p "$lock_dir"
exec 9>"$lock_dir/.web.lock"
flock 9

stamp="$web/node_modules/.install-stamp"
install() {
  if [ ! -f "$stamp" ] || [ "$web/package-lock.json" -nt "$stamp" ] || [ "$web/package.json" -nt "$stamp" ]; then
    rm -f "$stamp"  # a failed or interrupted install must not pass for a finished one
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
    touch "$stamp"
  fi
}

case "${1:-}" in
  install) install ;;
  build) install; cd "$web" && npm run build --silent ;;
  *) echo "usage: $0 install|build" >&2; exit 2 ;;
esac
