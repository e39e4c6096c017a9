#!/bin/sh
# PID 1 of the system-test guest (busybox sh), in two stages:
#  1. in the initramfs: load the modules, build a root from the host's root file system
#     (read-only over 9p, under a tmpfs overlay) and switch_root into it;
#  2. in that root: udev, the labelled volume, then `quenwick --report` once as root and once as
#     an ordinary user, each with its output and exit status written to the "qwio" share; as
#     root also with --json and with --prometheus into a file, and the background watcher's
#     check, and `quenwick --self-test` on each disk; with polkitd, the ordinary user's
#     refused reads retried through the helper and self-tests started through the self-test
#     helper. Near the end the window's uevent listener runs while the host plugs a USB disk in
#     and pulls it out through QEMU's monitor.
# The host reads the results and powers nothing: this script ends with poweroff -f.
K=/run/qw-init
BBX=/bin/busybox
[ "$1" = stage2 ] && BBX=$K/busybox
P9='trans=virtio,version=9p2000.L,msize=262144'
log() { read -r up _ < /proc/uptime; echo "qw-init [$up]: $*"; }
give_up() {
    log "FATAL: $*"
    for d in /run/qwio /io; do [ -f $d/conf ] && echo "$*" > $d/guest-error && break; done
    sync; $BBX poweroff -f
}
wait_for() {  # wait_for TENTHS CMD...: poll until CMD succeeds
    n=0 limit=$1; shift
    while ! "$@" 2>/dev/null; do
        n=$((n + 1)); [ $n -ge $limit ] && return 1; sleep 0.1
    done
}

if [ "$1" != stage2 ]; then
    /bin/busybox --install -s /bin
    export PATH=/bin
    mount -t proc proc /proc
    mount -t sysfs sysfs /sys
    mount -t devtmpfs devtmpfs /dev
    exec </dev/console >/dev/console 2>&1
    while read -r m; do insmod "$m" || log "insmod $m failed"; done < /etc/qw/modules
    log "modules loaded"
    R=/newroot
    mount -t 9p -o $P9,cache=none qwio /io || give_up "no qwio share"
    mount -t 9p -o $P9,cache=loose,ro hostroot /lower || give_up "no hostroot share"
    mount -t tmpfs -o mode=755 tmpfs /ovl && mkdir /ovl/upper /ovl/work
    mount -t overlay overlay -o lowerdir=/lower,upperdir=/ovl/upper,workdir=/ovl/work $R ||
        give_up "overlay over the host root failed"
    mount -t proc proc $R/proc
    mount -t sysfs sysfs $R/sys
    mount -t devtmpfs devtmpfs $R/dev
    # Fresh /run and /media only: the build tree under test may live anywhere else (/tmp, /root,
    # /home), and it must stay visible; writes elsewhere land in the overlay's tmpfs.
    for d in run media; do mount -t tmpfs -o mode=755 tmpfs $R/$d; done
    mkdir -p $R/run/qwio $R$K
    mount --move /io $R/run/qwio
    cp /bin/busybox /init $R$K/
    log "switch_root"
    exec switch_root $R $K/busybox sh $K/init stage2
    give_up "switch_root failed"
fi

$K/busybox --install -s $K
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$K
IO=/run/qwio
. $IO/conf
# The kernel's own module tree for udev and the kernel's modprobe calls, not whatever the host
# has (or lacks) under /lib/modules.
mkdir -p /lib/modules && mount --bind "$QW_MODULES" /lib/modules || give_up "cannot bind $QW_MODULES"

disks_present() { [ -e /sys/block/nvme0n1 ] && [ -e /sys/block/sda ] && [ -e /sys/block/sdb ]; }
wait_for 600 disks_present || give_up "disks missing: $(ls /sys/block | tr '\n' ' ')"
if [ -x /lib/systemd/systemd-udevd ]; then
    /lib/systemd/systemd-udevd --daemon
    # Only what a disk scan reads: each further subsystem costs seconds under emulation.
    udevadm trigger --type=devices --action=add --subsystem-match=block --subsystem-match=nvme \
        --subsystem-match=scsi --subsystem-match=usb
    udevadm settle --timeout=60 || log "udev did not settle"
fi
wait_for 100 test -b /dev/nvme0n1p1 || give_up "no /dev/nvme0n1p1"
mkdir -p /media/NVDATA
/usr/bin/mount -t ext4 /dev/nvme0n1p1 /media/NVDATA || give_up "cannot mount /dev/nvme0n1p1"
# The program runs from a prefix of its own, readable by the ordinary user too, wherever the
# build tree lives and whoever may read it; it finds its catalogs next to itself.
mkdir -p /run/qw-prefix/bin /run/qw-prefix/share
cp "$QW_APP" /run/qw-prefix/bin/quenwick || give_up "cannot copy $QW_APP"
mkdir -p "/run/qw-prefix/$QW_LIBDIR/quenwick"
cp "$QW_WATCH_MODULE" "/run/qw-prefix/$QW_LIBDIR/quenwick/" || give_up "cannot copy $QW_WATCH_MODULE"
cp -r "$QW_LOCALEDIR" /run/qw-prefix/share/locale || give_up "cannot copy $QW_LOCALEDIR"
chmod -R a+rX /run/qw-prefix
QW_APP=/run/qw-prefix/bin/quenwick
log "running the report"

# run NAME HOME SETPRIV...: the report (with $extra after --report) with a clean environment,
# outputs to the share
extra=
run() {
    name=$1 home=$2; shift 2
    /usr/bin/env -i HOME=$home LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb \
        "$@" "$QW_APP" --report $extra </dev/null >$IO/$name.out 2>$IO/$name.err
    echo $? > $IO/$name.status
    ls -A $home/.local/share > $IO/$name.history 2>/dev/null
}
# Empty homes, so no history from the host takes part.
mkdir -p /run/qw-home/root /run/qw-home/tester && chown 60000:60000 /run/qw-home/tester
run root /run/qw-home/root
run user /run/qw-home/tester /usr/bin/setpriv --reuid=60000 --regid=60000 --clear-groups
extra=--json
run root-json /run/qw-home/root
# As the metrics timer runs it: into a file, replaced atomically.
mkdir -p /run/qw-metrics
extra="--prometheus --output /run/qw-metrics/quenwick.prom"
run root-prom /run/qw-home/root
cp /run/qw-metrics/quenwick.prom $IO/root-prom.file 2>/dev/null
ls -A /run/qw-metrics > $IO/root-prom.dir
extra=
# The background watcher as root, made to check at once (SIGUSR1): the check runs in a process
# of its own, which records the history as a launch of its own; then SIGTERM ends the watcher.
mkdir -p /run/qw-home/watch /run/qw-watch-runtime && chmod 700 /run/qw-watch-runtime
/usr/bin/env -i HOME=/run/qw-home/watch LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
    XDG_RUNTIME_DIR=/run/qw-watch-runtime "$QW_APP" --watch </dev/null >$IO/watch.out \
    2>$IO/watch.err &
WATCHER=$!
wait_for 100 test -s /run/qw-watch-runtime/quenwick-watch.lock || log "the watcher took no lock"
kill -USR1 $WATCHER
wait_for 600 test -s $IO/watch.out || log "the watcher's check printed nothing"
kill $WATCHER
wait $WATCHER
echo $? > $IO/watch.status
ls -A /run/qw-home/watch/.local/share/org.quenwick.Quenwick > $IO/watch.history 2>/dev/null
# Self-tests as root, straight through the probe, while SMART is still on. QEMU's SATA disk logs
# a short or extended test as passed the moment it is started, and aborts the stop command, which
# it does not emulate; its NVMe controller offers no Device Self-test. The disk's own log, read
# before and after each step, says whether a test was started.
self_tests() {  # self_tests NAME: the SATA disk's self-test log as the disk gives it
    "$QW_ATA_READ" self-tests sda > $IO/$1.self-tests 2>&1
}
self_test() {  # self_test NAME HOME ACTION DISK [SETPRIV...]
    name=$1 home=$2 action=$3 disk=$4; shift 4
    /usr/bin/env -i HOME=$home LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        TERM=dumb "$@" "$QW_APP" --self-test $action $disk </dev/null >$IO/$name.out 2>$IO/$name.err
    echo $? > $IO/$name.status
}
self_tests st-before
self_test st-short /run/qw-home/root short sda
self_tests st-short
mkdir -p /run/qw-home/root3
run st-report /run/qw-home/root3
extra=--json
run st-json /run/qw-home/root3
extra=
self_test st-extended /run/qw-home/root extended sda
self_tests st-extended
self_test st-stop /run/qw-home/root stop sda
self_tests st-stop
self_test st-nvme /run/qw-home/root short nvme0n1
self_test st-usb /run/qw-home/root short sdb
self_test st-unknown /run/qw-home/root short sdz
self_tests st-root-done
# The SATA disk read directly and through the helper.
"$QW_ATA_READ" read sda > $IO/ata-direct.out 2>&1
"$QW_HELPER" sda > $IO/ata-helper.out 2>&1

# The privileged path: the helper and the retry program installed in the prefix, the policy
# where polkitd reads it, naming that helper; a system bus and polkitd as on a desktop.
retry() {  # retry NAME SETPRIV...
    name=$1; shift
    /usr/bin/env -i HOME=/run/qw-home/tester LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        "$@" /run/qw-prefix/bin/quenwick-helper-retry </dev/null >$IO/$name.retry 2>$IO/$name.retry-err
}
# Asks the bus whether polkitd holds its name; unlike asking polkitd itself, this never starts
# a second one through bus activation.
polkitd_on_bus() {
    /usr/bin/busctl --system call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
        NameHasOwner s org.freedesktop.PolicyKit1 | grep -qx 'b true'
}
start_polkitd() {
    /usr/lib/polkit-1/polkitd --no-debug >>/run/polkitd.log 2>&1 &
    POLKITD=$!
    if wait_for 100 polkitd_on_bus; then log "polkitd is on the bus"
    else log "polkitd did not come up"; fi
}
RULE=/etc/polkit-1/rules.d/00-quenwick-system-test.rules
missing=
for f in /usr/bin/pkexec /usr/bin/dbus-daemon /usr/lib/polkit-1/polkitd /usr/bin/busctl; do
    [ -x $f ] || missing="$missing $f"
done
if [ -n "$missing" ]; then
    echo "not installed:$missing" > $IO/retry-skipped
else
    mkdir -p /run/qw-prefix/libexec/quenwick
    cp "$QW_HELPER" /run/qw-prefix/libexec/quenwick/quenwick-smart-helper &&
        cp "$QW_SELF_TEST_HELPER" /run/qw-prefix/libexec/quenwick/quenwick-self-test-helper &&
        cp "$QW_RETRY" /run/qw-prefix/bin/quenwick-helper-retry || give_up "cannot copy the helpers"
    chown -R 0:0 /run/qw-prefix && chmod -R a+rX,go-w /run/qw-prefix
    # Each action keeps its own program: pkexec picks the action by the path.
    sed 's|<annotate key="org.freedesktop.policykit.exec.path">[^<]*/\(quenwick-[a-z-]*-helper\)<|<annotate key="org.freedesktop.policykit.exec.path">/run/qw-prefix/libexec/quenwick/\1<|' \
        "$QW_POLICY" > /usr/share/polkit-1/actions/org.quenwick.Quenwick.policy
    # pkexec and polkit name the user; the ordinary user of this test has no entry otherwise.
    grep -q '^tester:' /etc/passwd || echo 'tester:x:60000:60000::/run/qw-home/tester:/bin/sh' >> /etc/passwd
    grep -q '^tester:' /etc/group || echo 'tester:x:60000:' >> /etc/group
    mkdir -p /run/dbus /etc/polkit-1/rules.d
    /usr/bin/dbus-daemon --system --fork || log "dbus-daemon failed"
    cat > $RULE <<'RULES'
polkit.addRule(function(action, subject) {
    if (action.id == "org.quenwick.Quenwick.read-health" && subject.user == "tester")
        return polkit.Result.YES;
});
RULES
    start_polkitd
    retry root
    retry granted /usr/bin/setpriv --reuid=60000 --regid=60000 --clear-groups
    # The read action alone does not start a test: the self-test helper has an action of its own.
    self_test st-user-read-only /run/qw-home/tester short sda \
        /usr/bin/setpriv --reuid=60000 --regid=60000 --clear-groups
    self_tests st-user-read-only
    # Now the self-test action is granted and the read action is not: the refused read finds no
    # agent to ask, and the ordinary user starts a test through pkexec and the self-test helper.
    # One restart of polkitd for both: under emulation each start costs many seconds.
    cat > $RULE <<'RULES'
polkit.addRule(function(action, subject) {
    if (action.id == "org.quenwick.Quenwick.run-self-test" && subject.user == "tester")
        return polkit.Result.YES;
});
RULES
    kill $POLKITD; wait $POLKITD 2>/dev/null
    start_polkitd
    retry refused /usr/bin/setpriv --reuid=60000 --regid=60000 --clear-groups
    self_test st-user /run/qw-home/tester short sda \
        /usr/bin/setpriv --reuid=60000 --regid=60000 --clear-groups
    self_tests st-user
    rm -f $RULE
    cp /run/polkitd.log $IO/polkitd.log 2>/dev/null
fi

# smartctl's reading of the same self-test log, where it is installed: a second witness beside
# our own reader.
[ -x /usr/sbin/smartctl ] && /usr/sbin/smartctl -j -l selftest /dev/sda > $IO/st-smartctl.json 2>&1
# SMART turned off on the SATA disk, which lasts until QEMU exits, so this comes after every
# other run that reads it or starts its self-test.
"$QW_ATA_READ" smart-off sda || log "SMART DISABLE OPERATIONS failed"
mkdir -p /run/qw-home/root2
run root-smart-off /run/qw-home/root2

# Disks coming and going: the window's uevent listener runs while the host plugs a USB disk in
# through QEMU's monitor (once "hotplug-ready" is there) and pulls it out again (once
# "hotplug-seen" is there).
listen_for_disks() {
    [ -n "${QW_UEVENT_LISTEN:-}" ] || return 0
    "$QW_UEVENT_LISTEN" 120 > $IO/hotplug.out 2> $IO/hotplug.err &
    listener=$!
    wait_for 300 grep -q '^listening$' $IO/hotplug.out || log "the uevent listener did not start"
    echo ready > $IO/hotplug-ready
    wait_for 900 grep -q '^add ' $IO/hotplug.out || log "the listener saw no disk come"
    echo seen > $IO/hotplug-seen
    wait $listener
    echo $? > $IO/hotplug.status
}
listen_for_disks

/usr/bin/umount /media/NVDATA
sync
echo done > $IO/finished
$BBX poweroff -f
