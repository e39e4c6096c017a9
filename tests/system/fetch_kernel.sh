#!/bin/bash
# The guest's kernel, without installing one on this machine: the package that Debian's
# linux-image-amd64 currently depends on, fetched with `apt-get download` and unpacked with
# `dpkg-deb -x` into a cache directory. Installing linux-image-amd64 instead would put a second
# kernel into /boot and regenerate the host's initramfs.
#
#   fetch_kernel.sh CACHE_DIR
#
# Prints the kernel release on success; the tree is CACHE_DIR/kernel/RELEASE with
# boot/vmlinuz-RELEASE and lib/modules/RELEASE (with modules.dep). When the package cannot be
# resolved or downloaded (no network, stale package lists) the newest tree already in the cache
# is used. Exit 0 with the release, 1 with a reason on stderr.
set -uo pipefail
CACHE=${1:?cache directory}
KERNELS=$CACHE/kernel
mkdir -p "$KERNELS" || exit 1

newest_cached() {
    ls -1d "$KERNELS"/*/.complete 2>/dev/null | xargs -r -n1 dirname | xargs -r -n1 basename |
        sort -V | tail -n1
}
fallback() {
    local cached
    cached=$(newest_cached)
    if [ -n "$cached" ]; then
        echo "fetch_kernel: $*; using the cached kernel $cached" >&2
        echo "$cached"
        exit 0
    fi
    echo "fetch_kernel: $*" >&2
    exit 1
}

PKG=$(apt-cache show --no-all-versions linux-image-amd64 2>/dev/null |
      sed -n 's/^Depends:.*\(linux-image-[0-9][^ ,]*\).*/\1/p' | head -n1)
[ -n "$PKG" ] || fallback "apt knows no linux-image-amd64 (run apt-get update)"
KVER=${PKG#linux-image-}
TREE=$KERNELS/$KVER
if [ -e "$TREE/.complete" ]; then
    echo "$KVER"
    exit 0
fi

STAGE=$(mktemp -d "$KERNELS/fetch.XXXXXX") || exit 1
trap 'rm -rf "$STAGE"' EXIT
# apt hands downloads to its unprivileged _apt user, who cannot write into a root-owned
# directory; the download is checked against the signed package lists either way.
(cd "$STAGE" && apt-get download -q -o APT::Sandbox::User=root "$PKG" >&2) ||
    fallback "apt-get download $PKG failed"
DEB=$(ls "$STAGE"/*.deb 2>/dev/null | head -n1)
[ -n "$DEB" ] && dpkg-deb -x "$DEB" "$STAGE/root" || fallback "dpkg-deb -x of $PKG failed"
ROOT=$STAGE/root
# Newer kernel packages ship /usr/lib/modules; depmod and modprobe below look under lib/.
if [ ! -d "$ROOT/lib/modules/$KVER" ] && [ -d "$ROOT/usr/lib/modules/$KVER" ]; then
    mkdir -p "$ROOT/lib/modules" && ln -s "../../usr/lib/modules/$KVER" "$ROOT/lib/modules/$KVER"
fi
[ -r "$ROOT/boot/vmlinuz-$KVER" ] || fallback "$PKG has no boot/vmlinuz-$KVER"
[ -d "$ROOT/lib/modules/$KVER" ] || fallback "$PKG has no modules for $KVER"
# The package leaves modules.dep to its postinst, which never runs here.
depmod -b "$ROOT" "$KVER" || fallback "depmod for $KVER failed"
touch "$ROOT/.complete"
rm -rf "$TREE"
mv "$ROOT" "$TREE" || fallback "cannot move the kernel into $TREE"
# One kernel is enough: drop those the mirror has moved past.
for old in "$KERNELS"/*/; do
    [ "$(basename "$old")" = "$KVER" ] || rm -rf "$old"
done
echo "fetch_kernel: unpacked $PKG into $TREE" >&2
echo "$KVER"
