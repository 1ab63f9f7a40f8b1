#!/usr/bin/env bash
# Runs COMMAND in a mount namespace of its own, so that whatever it mounts is seen by it and
# its children only, and goes with them, however they end.
#
#   in_private_mounts.sh COMMAND...
#
# Not as root, in a user namespace of its own as well, where the caller counts as root.
set -euo pipefail
as_user=()
[ "$(id -u)" -eq 0 ] || as_user=(--user --map-root-user)
if unshare --mount "${as_user[@]}" --propagation private true 2>/dev/null; then
  exec unshare --mount "${as_user[@]}" --propagation private "$@"
fi
# In a chroot the root is no mount point, and its propagation cannot be changed; there the new
# namespace's mounts stay its own only while no mount is shared with another namespace.
if ! mounts=$(cat /proc/self/mountinfo) || [[ $mounts == *" shared:"* ]]; then
  echo "in_private_mounts: cannot make mounts of its own here: the root is no mount point" \
    "(a chroot?) and some mounts may be shared" >&2
  exit 1
fi
exec unshare --mount "${as_user[@]}" --propagation unchanged "$@"
