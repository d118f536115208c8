#!/usr/bin/env bash
# scripts/setup against stand-ins for dpkg-query, apt-get and friends on PATH:
# from nothing, some or all packages installed it asks apt-get for exactly
# the missing ones, and every failure stops it with a message naming the cause.
set -euo pipefail
setup=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake=$work/bin
mkdir -p "$fake"

# dpkg-query -W -f=... NAMES: one status line per installed name, exit 1 when
# any name is not installed (as the real one does).
cat >"$fake/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
shift 2
status=0
for p in "$@"; do
  if grep -qx "$p" "$FAKE_DIR/installed"; then echo "$p install ok installed"; else status=1; fi
done
exit $status
FAKE
# apt-get: logs its arguments; "install" installs the names unless told to fail.
cat >"$fake/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_DIR/apt.log"
case "$1" in
  update) [ ! -e "$FAKE_DIR/fail-update" ] ;;
  install)
    [ ! -e "$FAKE_DIR/fail-install" ] || exit 100
    for p in "$@"; do case "$p" in -*|install) ;; *) echo "$p" >>"$FAKE_DIR/installed" ;; esac; done ;;
esac
FAKE
printf '#!/bin/sh\necho 0\n' >"$fake/id"
printf '#!/bin/sh\nexit 0\n' >"$fake/systemctl"
cp "$fake/systemctl" "$fake/service"
chmod +x "$fake"/*

all=$(sed -n '/^packages=(/,/^)/p' "$setup" | sed '1d;$d' | tr -s ' \n' '\n' | sed '/^$/d')
failures=0
check() {
  if [ "$1" != "$2" ]; then
    echo "FAIL $3: expected [$2] got [$1]" >&2
    failures=$((failures + 1))
  fi
}

# run NAME INSTALLED...: a fresh state with INSTALLED, then scripts/setup.
run() {
  export FAKE_DIR=$work/$1
  shift
  mkdir -p "$FAKE_DIR"
  printf '%s\n' "$@" >"$FAKE_DIR/installed"
  : >"$FAKE_DIR/apt.log"
}
setup_rc() {
  PATH="$fake:$PATH" bash "$setup" >"$FAKE_DIR/out" 2>&1 && echo 0 || echo $?
}

# Nothing installed: every package, after an update.
run nothing
check "$(setup_rc)" 0 "nothing: exit status"
check "$(sed -n 1p "$FAKE_DIR/apt.log")" "update -qq" "nothing: update first"
check "$(sed -n 2p "$FAKE_DIR/apt.log")" "install -y -qq --no-install-recommends $(echo $all)" "nothing: installs all"
check "$(grep -c '^setup: installing ' "$FAKE_DIR/out")" 1 "nothing: says what it installs"

# Some installed: only the others.
first=$(echo "$all" | sed -n 1p)
third=$(echo "$all" | sed -n 3p)
run some "$first" "$third"
check "$(setup_rc)" 0 "some: exit status"
check "$(sed -n 2p "$FAKE_DIR/apt.log")" \
  "install -y -qq --no-install-recommends $(echo $(echo "$all" | grep -vx -e "$first" -e "$third"))" "some: installs the rest"

# All installed: apt-get is never run and nothing is printed.
run all $all
check "$(setup_rc)" 0 "all: exit status"
check "$(cat "$FAKE_DIR/apt.log")" "" "all: no apt-get"
check "$(cat "$FAKE_DIR/out")" "" "all: quiet"

# Failures name their cause and exit non-zero.
run update-fails "$first"
touch "$FAKE_DIR/fail-update"
check "$(setup_rc)" 1 "update fails: exit status"
check "$(grep -c '^setup: apt-get update failed' "$FAKE_DIR/out")" 1 "update fails: message"

run install-fails
touch "$FAKE_DIR/fail-install"
check "$(setup_rc)" 1 "install fails: exit status"
check "$(grep -c '^setup: apt-get install failed for: ' "$FAKE_DIR/out")" 1 "install fails: message"

[ "$failures" -eq 0 ] || exit 1
echo "scripts/setup: all cases passed"
