#!/bin/sh
# Runs a command with a /run/user of its own (a private mount namespace; for
# a user other than root also a user namespace, in which the command runs as
# root), so that the per-user lock the tool and rx8140kt-diag take in
# /run/user/<uid> belongs to this command alone: tests that run them side by
# side, or beside a real copy, never meet on it. As root, /run/user/65534
# is made for nobody too, for the tests that drop to nobody.
#   own_run_user.sh COMMAND [ARG...]
set -eu
case ${RX_OWN_RUN_USER:-} in
    root | user)
        mount -t tmpfs -o mode=0755 rx-run-user /run/user
        uid=$(id -u)
        mkdir -m 0700 "/run/user/$uid"
        # (Not in a user namespace, where nobody has no id.)
        if [ "$RX_OWN_RUN_USER" = root ] && mkdir -m 0700 /run/user/65534 &&
            ! chown 65534:65534 /run/user/65534 2>/dev/null; then
            rmdir /run/user/65534
        fi
        unset RX_OWN_RUN_USER
        exec "$@"
        ;;
esac
if [ ! -d /run/user ]; then
    echo "own_run_user.sh: /run/user is missing" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    RX_OWN_RUN_USER=root exec unshare --mount --propagation private sh "$0" "$@"
fi
RX_OWN_RUN_USER=user exec unshare --user --map-root-user --mount sh "$0" "$@"
