#!/usr/bin/env bash
# Runs the README's two commands in a minimal Debian system of another
# release, as a new user would: `scripts/install-deps.sh && scripts/test-all.sh`
# and then `scripts/demo.sh --list`, as root in a chroot, on a fresh clone of
# the commit checked out here (uncommitted changes are not in it).
#
#   scripts/test-release.sh [release]    default: trixie (Debian 13)
#
# Run as root. The system is made with `debootstrap --variant=minbase` from
# the package source of the machine's own apt configuration and kept in
# /var/cache/rx8140kt/<release> (or $RX_RELEASE_CACHE/<release>) for the
# next run; it is made anew when missing or broken. /proc, /sys, /dev,
# /dev/pts and a private /dev/shm are mounted for the run and unmounted on
# every way out. RX_JOBS, RX_WINE_JOBS and RX_FUZZ_SECONDS are passed on.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
release=${1:-trixie}
cache=${RX_RELEASE_CACHE:-/var/cache/rx8140kt}
sysroot=$cache/$release

case $release in
  -h | --help) sed -n '2,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  *[!a-z]* | "") echo "usage: scripts/test-release.sh [release]" >&2; exit 64 ;;
esac
[ "$(id -u)" -eq 0 ] || { echo "test-release.sh: run it as root (it makes and enters a chroot)" >&2; exit 1; }

"$here/install-deps.sh" release

# The first package source of the machine's apt configuration that is not a
# security archive: deb822 .sources files first, then sources.list.
apt_source() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }')
  [ -n "$uri" ] || uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\//) { if ($i !~ /security/) print $i; break } }' |
    head -n 1)
  [ -n "$uri" ] || { echo "test-release.sh: no package source found in /etc/apt" >&2; return 1; }
  echo "$uri"
}

# Everything mounted under the system and the system itself, deepest first.
mounts_inside() {
  findmnt -rn -o TARGET | awk -v root="$sysroot" 'index($0, root "/") == 1 || $0 == root' | sort -r
}

# Ends what still runs in the system (only processes rooted in it), then
# unmounts everything under it.
release_system() {
  local p pids=()
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$sysroot" ] && pids+=("${p#/proc/}")
  done
  if [ ${#pids[@]} -ne 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 1
    kill -KILL "${pids[@]}" 2>/dev/null || true
  fi
  local m
  for m in $(mounts_inside); do umount -l "$m" || true; done
}

sound() {
  [ -f "$sysroot/.rx8140kt-made" ] && chroot "$sysroot" /bin/true 2>/dev/null &&
    grep -qx "VERSION_CODENAME=$release" "$sysroot/etc/os-release" &&
    [ -z "$(chroot "$sysroot" dpkg --audit 2>&1)" ]
}

remove_system() {
  release_system
  if [ -n "$(mounts_inside)" ]; then
    echo "test-release.sh: $sysroot still has mounts inside; not removing it" >&2
    return 1
  fi
  rm -rf --one-file-system "$sysroot"
}

mkdir -p "$cache"
# One run per system at a time.
exec 9>"$sysroot.lock"
flock 9
trap 'release_system' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# A run that was killed may have left its mounts.
release_system

if [ -d "$sysroot" ] && ! sound; then
  echo "== $sysroot is broken or unfinished: making it anew"
  remove_system
fi
if [ ! -d "$sysroot" ]; then
  source=$(apt_source)
  echo "== making a minimal $release system in $sysroot from $source"
  start=$SECONDS
  if ! debootstrap --variant=minbase "$release" "$sysroot" "$source" >"$cache/$release-debootstrap.log" 2>&1; then
    tail -n 30 "$cache/$release-debootstrap.log"
    echo "test-release.sh: debootstrap failed (log: $cache/$release-debootstrap.log)" >&2
    remove_system || true
    exit 1
  fi
  touch "$sysroot/.rx8140kt-made"
  echo "== made in $((SECONDS - start)) s"
else
  echo "== reusing $sysroot"
fi

# The system's root is a mount point of its own, as on a booted system: the
# tests' private mount namespaces (tests/support/own_run_user.sh) make it
# private, which a plain folder cannot be. It and the mounts below are kept
# from passing mounts back to the machine (where / and /dev are shared, the
# /dev/shm below would otherwise cover the machine's own).
mount --bind "$sysroot" "$sysroot"
mount --make-private "$sysroot"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$sysroot/$m"
  mount --make-slave "$sysroot/$m"
done
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$sysroot/dev/shm"
cp -L /etc/resolv.conf "$sysroot/etc/resolv.conf"
# Nothing of a previous run (X locks and sockets, scratch files) is left.
find "$sysroot/tmp" -mindepth 1 -xdev -delete

commit=$(git -C "$repo" rev-parse HEAD)
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "== note: uncommitted changes are not tested, only the commit $commit"
checkout=$sysroot/work/rx8140kt
rm -rf --one-file-system "$checkout"
mkdir -p "$sysroot/work"
git clone -q --no-hardlinks --no-checkout "$repo" "$checkout"
git -C "$checkout" checkout -q --detach "$commit"
echo "== $release: testing $(git -C "$checkout" log -1 --format='%h %s')"

passed=(RX_JOBS RX_WINE_JOBS RX_FUZZ_SECONDS)
env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM="${TERM:-dumb}")
for v in "${passed[@]}"; do [ -z "${!v:-}" ] || env+=("$v=${!v}"); done
start=$SECONDS
status=0
# In the background, so that a signal reaches the traps at once rather than
# after the run.
chroot "$sysroot" /usr/bin/env -i "${env[@]}" /bin/bash -c \
  'cd /work/rx8140kt && scripts/install-deps.sh && scripts/test-all.sh && scripts/demo.sh --list' &
wait $! || status=$?
if [ $status -eq 0 ]; then
  echo "== $release: passed in $((SECONDS - start)) s"
else
  echo "== $release: FAILED (status $status) after $((SECONDS - start)) s; the logs are in $checkout/build-logs/"
fi
exit $status
