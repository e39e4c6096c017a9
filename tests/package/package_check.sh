#!/bin/bash
# The Debian package as a user gets it: built from a clean copy of the sources (scripts/package),
# checked by lintian, installed with dpkg into a throwaway Debian 12 root, run there, purged.
#
#   package_check.sh SOURCE_DIR CACHE_DIR [BUILT_DIR]
#
# BUILT_DIR: check the packages scripts/package already left there instead of building anew.
#
# The Debian 12 root is made once by mmdebstrap from Debian's mirror with the package's
# dependencies in it, and kept in CACHE_DIR as a tarball until those dependencies change; each
# run unpacks a fresh copy. Exit 0 passed, 1 failed, 77 skipped (not root, tools missing).
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
die() { echo "FAIL: $*"; exit 1; }
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

SOURCE=${1:?source directory}
CACHE=${2:?cache directory}
BUILT=${3:-}
SUITE=bookworm
MIRROR=http://deb.debian.org/debian
SECURITY=http://deb.debian.org/debian-security

[ "$(id -u)" = 0 ] || skip "must run as root: dpkg installs into a chroot"
for tool in dpkg-buildpackage dh lintian mmdebstrap unshare chroot; do
    command -v $tool >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
SOURCE=$(cd "$SOURCE" && pwd)
mkdir -p "$CACHE" && CACHE=$(cd "$CACHE" && pwd) || exit 1
exec 9>"$CACHE/.lock"
flock -w 1800 9 || die "$CACHE is locked by another run"
START=$SECONDS
phase() { echo "--- $* (at $((SECONDS - START)) s)"; }

# --- build ---------------------------------------------------------------------------------------
DIST=$CACHE/dist
if [ -n "$BUILT" ]; then
    phase "taking the packages in $BUILT"
    rm -rf "$DIST" && mkdir -p "$DIST" && cp "$BUILT"/quenwick* "$DIST"/ || die "no packages in $BUILT"
else
    phase "building the package"
    "$SOURCE/scripts/package" "$DIST" > "$CACHE/build.log" 2>&1 ||
        { tail -n 40 "$CACHE/build.log"; die "scripts/package failed (log: $CACHE/build.log)"; }
fi
DEB=$(ls "$DIST"/quenwick_*.deb 2>/dev/null | head -n1)
[ -n "$DEB" ] || die "scripts/package made no quenwick_*.deb"
ls "$DIST"/quenwick-dbgsym_*.*deb >/dev/null 2>&1 || fail "no -dbgsym package next to $DEB"

# --- lintian: no errors, no warnings (those that stand are overridden with a reason) --------
phase "lintian"
lintian --fail-on error,warning --display-info "$DIST"/quenwick_*.changes || fail "lintian"

# --- a Debian 12 root with the dependencies, cached per dependency list ----------------------
phase "Debian $SUITE root"
DEPENDS=$(dpkg-deb -f "$DEB" Pre-Depends Depends | sed 's/^[A-Za-z-]*: //' | tr '\n' ',')
# apt resolves the names; the versions are dpkg's to check when the package goes in.
# systemd too: the metrics units are verified and rated with the root's own systemd-analyze, and
# enabling the timer is done with its systemctl.
EXTRA=systemd
NAMES=$( (echo "$DEPENDS" | tr ',' '\n'; echo "$EXTRA") | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' |
        grep -v '^$' | sort -u | tr '\n' ',' | sed 's/,$//')
KEY=$(echo "$SUITE $MIRROR $DEPENDS $EXTRA" | md5sum | cut -c1-12)
TARBALL=$CACHE/debian-$SUITE-$KEY.tar
if [ ! -f "$TARBALL" ] || [ ! -s "$TARBALL" ]; then
    echo "making $TARBALL with: $NAMES"
    rm -rf "$TARBALL"
    # The format is named: mmdebstrap takes it from the file name otherwise, and ".tmp" would
    # make it a directory.
    rm -rf "$TARBALL.tmp"
    mmdebstrap --quiet --mode=root --variant=apt --format=tar --include="$NAMES" "$SUITE" \
        "$TARBALL.tmp" \
        "deb $MIRROR $SUITE main" "deb $MIRROR $SUITE-updates main" \
        "deb $SECURITY $SUITE-security main" > "$CACHE/mmdebstrap.log" 2>&1 ||
        { tail -n 30 "$CACHE/mmdebstrap.log"; rm -rf "$TARBALL.tmp"; die "mmdebstrap failed"; }
    mv "$TARBALL.tmp" "$TARBALL"
    rm -f $(ls "$CACHE"/debian-*.tar 2>/dev/null | grep -vF "$TARBALL")
else
    echo "reusing $TARBALL"
fi
ROOT=$CACHE/root
rm -rf "$ROOT" && mkdir -p "$ROOT" && tar -xf "$TARBALL" -C "$ROOT" || die "cannot unpack $TARBALL"
cp "$DEB" "$ROOT/tmp/quenwick.deb"
mkdir -p "$ROOT/tmp/qw-home" && chmod 1777 "$ROOT/tmp/qw-home"

# --- install, run, purge: inside a mount namespace, so every mount ends with it -------------
phase "install, run and purge in the Debian root"
unshare --mount --propagation private bash -s "$ROOT" > "$CACHE/chroot.log" 2>&1 <<'INSIDE'
set -uo pipefail
ROOT=$1
fail() { echo "FAIL: $*"; FAILED=1; }
FAILED=0
in_root() { chroot "$ROOT" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
# Every path and its type, without what the package manager keeps about its own work.
snapshot() {
    (cd "$ROOT" && find . -xdev -printf '%y %p\n') |
        grep -vE '^. \./(var/lib/dpkg|var/log|var/cache/debconf|var/cache/ldconfig|tmp)(/|$)' | sort
}
# The node exporter's textfile directory, as prometheus-node-exporter leaves it (root's, 0755).
mkdir -p "$ROOT/var/lib/prometheus/node-exporter"
snapshot > "$ROOT/../files.before"
mount -t proc proc "$ROOT/proc"
mount --rbind /sys "$ROOT/sys" && mount -o remount,bind,ro "$ROOT/sys"
mount --rbind /dev "$ROOT/dev"

in_root dpkg -i /tmp/quenwick.deb || { echo "FAIL: dpkg -i"; exit 1; }
in_root dpkg -L quenwick > "$ROOT/../files.listed"

# The polkit action sits where polkitd reads actions and names the helper as installed.
POLICY=/usr/share/polkit-1/actions/org.quenwick.Quenwick.policy
[ -f "$ROOT$POLICY" ] || fail "no polkit action at $POLICY"
# Two actions: reading, and starting self-tests through a program of its own.
HELPERS=$(sed -n 's|.*key="org.freedesktop.policykit.exec.path">\([^<]*\)<.*|\1|p' "$ROOT$POLICY")
echo "polkit exec.paths:" $HELPERS
[ "$HELPERS" = "/usr/libexec/quenwick/quenwick-smart-helper
/usr/libexec/quenwick/quenwick-self-test-helper" ] ||
    fail "the actions name '$HELPERS', not the two helpers in /usr/libexec/quenwick"
for HELPER in $HELPERS; do
    grep -qxF "$HELPER" "$ROOT/../files.listed" && [ -x "$ROOT$HELPER" ] ||
        fail "the helper $HELPER the action names is not installed by the package"
done
[ -x "$ROOT/usr/bin/pkexec" ] || fail "pkexec is not installed with the package"

# Program, help pages and catalogs where the installed program looks for them.
for f in /usr/bin/quenwick /usr/share/quenwick/help/en/index.html /usr/share/quenwick/help/ja/index.html \
         /usr/share/locale/en/LC_MESSAGES/quenwick.mo /usr/share/locale/ja/LC_MESSAGES/quenwick.mo \
         /usr/share/applications/org.quenwick.Quenwick.desktop \
         /usr/share/metainfo/org.quenwick.Quenwick.metainfo.xml \
         /usr/share/dbus-1/services/org.quenwick.Quenwick.service \
         /usr/share/icons/hicolor/scalable/apps/org.quenwick.Quenwick.svg; do
    grep -qxF "$f" "$ROOT/../files.listed" || fail "the package does not install $f"
done
grep -qxF 'Exec=/usr/bin/quenwick' "$ROOT/usr/share/dbus-1/services/org.quenwick.Quenwick.service" ||
    fail "the D-Bus service file does not start /usr/bin/quenwick"
grep -q '/quenwick-window\.so$' "$ROOT/../files.listed" || fail "the package has no window module"
grep -q '/quenwick-watch\.so$' "$ROOT/../files.listed" || fail "the package has no watcher module"
grep -q '/quenwick-fetch\.so$' "$ROOT/../files.listed" || fail "the package has no update query module"

# The report from /usr/bin as an ordinary user, in both languages.
for lang in en ja; do
    in_root setpriv --reuid=65534 --regid=65534 --clear-groups \
        env HOME=/tmp/qw-home LANGUAGE=$lang /usr/bin/quenwick --report \
        > "$ROOT/../report.$lang" 2> "$ROOT/../report.$lang.err"
    rc=$?
    echo "--- quenwick --report, LANGUAGE=$lang: exit $rc"; cat "$ROOT/../report.$lang"
    cat "$ROOT/../report.$lang.err"
    [ $rc = 0 ] || fail "quenwick --report ($lang) exited $rc"
    ! grep -qE 'label\.|list\.empty|verdict\.|summary\.|reason\.' "$ROOT/../report.$lang" ||
        fail "the $lang report shows catalog keys, not texts"
done
cmp -s "$ROOT/../report.en" "$ROOT/../report.ja" && fail "the English and Japanese reports are the same"
grep -qP '[\x{3041}-\x{30ff}\x{4e00}-\x{9fff}]' "$ROOT/../report.ja" || fail "the Japanese report has no Japanese"
# The window module loads with the packaged dependencies (offscreen, stopped after 5 s).
in_root env QT_QPA_PLATFORM=offscreen HOME=/tmp/qw-home timeout 5 /usr/bin/quenwick > /dev/null 2>&1
rc=$?
[ $rc = 124 ] || fail "the installed window did not start (exit $rc)"

# The metrics units: valid, and hardened to an exposure of 2.5 or lower.
UNIT=/lib/systemd/system/quenwick-metrics.service
in_root systemd-analyze verify $UNIT /lib/systemd/system/quenwick-metrics.timer ||
    fail "systemd-analyze verify of the metrics units"
in_root systemd-analyze security --offline=true $UNIT > "$ROOT/../security" 2>&1
EXPOSURE=$(sed -n 's/.*Overall exposure level for quenwick-metrics.service: \([0-9.]*\).*/\1/p' \
           "$ROOT/../security")
echo "systemd-analyze security --offline=true quenwick-metrics.service: ${EXPOSURE:-?}"
grep '✗' "$ROOT/../security"
awk -v e="${EXPOSURE:-99}" 'BEGIN { exit !(e <= 2.5) }' ||
    fail "quenwick-metrics.service is rated ${EXPOSURE:-?}, above 2.5"

# What the service runs, as root: the file lands in the textfile directory.
in_root /usr/bin/quenwick --report --prometheus \
    --output /var/lib/prometheus/node-exporter/quenwick.prom || fail "the metrics command failed"
grep -q '^quenwick_build_info{' "$ROOT/var/lib/prometheus/node-exporter/quenwick.prom" ||
    fail "no metrics in /var/lib/prometheus/node-exporter/quenwick.prom"

# An upgrade keeps an enabled timer enabled and starts it again. The chroot runs no systemd, so
# the maintainer scripts are made to believe one runs and a stand-in systemctl records what
# they ask (is-enabled is answered by the real one, from the unit links).
in_root systemctl enable quenwick-metrics.timer || fail "systemctl enable quenwick-metrics.timer"
mkdir -p "$ROOT/run/systemd/system" "$ROOT/tmp/stub"
cat > "$ROOT/tmp/stub/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl $*" >> /tmp/systemctl.log
for a in "$@"; do [ "$a" = is-enabled ] && exec /bin/systemctl "$@"; done
exit 0
STUB
chmod 755 "$ROOT/tmp/stub/systemctl"
chroot "$ROOT" /usr/bin/env -i PATH=/tmp/stub:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    dpkg -i /tmp/quenwick.deb || fail "dpkg -i over the installed package"
rmdir "$ROOT/run/systemd/system"
echo "--- systemctl during the upgrade:"; cat "$ROOT/tmp/systemctl.log" 2>/dev/null
[ "$(in_root systemctl is-enabled quenwick-metrics.timer)" = enabled ] ||
    fail "the upgrade left quenwick-metrics.timer disabled"
grep -qE '^systemctl (--[a-z-]+ )*(re)?start .*quenwick-metrics\.timer' "$ROOT/tmp/systemctl.log" ||
    fail "the upgrade did not start quenwick-metrics.timer again"
! grep -qE '^systemctl (--[a-z-]+ )*(re)?start .*quenwick-metrics\.service' "$ROOT/tmp/systemctl.log" ||
    fail "the upgrade ran the metrics service itself"
rm -rf "$ROOT/tmp/stub" "$ROOT/tmp/systemctl.log"

in_root dpkg --purge quenwick || fail "dpkg --purge"
[ ! -e "$ROOT/var/lib/prometheus/node-exporter/quenwick.prom" ] ||
    fail "dpkg --purge left /var/lib/prometheus/node-exporter/quenwick.prom"
umount -R "$ROOT/dev" "$ROOT/sys" "$ROOT/proc"
# /run/systemd is this check's own: the stand-in for a running systemd above, and the unit-load
# stamp that systemctl leaves beside it (on a real system /run is a tmpfs).
rm -rf "$ROOT/run/systemd"
snapshot > "$ROOT/../files.after"
if ! diff -u "$ROOT/../files.before" "$ROOT/../files.after"; then
    fail "dpkg --purge left the root different from before the install"
fi
exit $FAILED
INSIDE
rc=$?
cat "$CACHE/chroot.log"
[ $rc = 0 ] || fail "in the Debian root (log: $CACHE/chroot.log)"
rm -rf "$ROOT"
phase "done"
if [ "$FAILED" = 0 ]; then echo "package check passed"; else echo "package check failed"; fi
exit "$FAILED"
