#!/bin/sh
# Runs a command with a /run/user of its own (a private mount namespace; for
# a user other than root also a user namespace, in which the command runs as
# root), so that the per-user lock the tool and rx8140kt-diag take in
# /run/user/<uid> belongs to this command alone: tests that run them side by
# side, or beside a real copy, never meet on it.
#   own_run_user.sh COMMAND [ARG...]
set -eu
if [ "${RX_OWN_RUN_USER:-}" = inside ]; then
    unset RX_OWN_RUN_USER
    mount -t tmpfs -o mode=0755 rx-run-user /run/user
    mkdir -m 0700 "/run/user/$(id -u)"
    # The runs the tool and rx8140kt-diag keep stay in this namespace too.
    export XDG_STATE_HOME="/run/user/$(id -u)/state"
    exec "$@"
fi
if [ ! -d /run/user ]; then
    echo "own_run_user.sh: /run/user is missing" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    RX_OWN_RUN_USER=inside exec unshare --mount --propagation private sh "$0" "$@"
fi
RX_OWN_RUN_USER=inside exec unshare --user --map-root-user --mount sh "$0" "$@"
