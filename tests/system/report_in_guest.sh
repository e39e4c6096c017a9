#!/bin/bash
# System test: `quenwick --report` on a real kernel with real disk drivers.
#
#   report_in_guest.sh QUENWICK LOCALE_DIR CACHE_DIR HELPER ATA_DIRECT_READ RETRY POLICY \
#       WATCH_MODULE LIBDIR SELF_TEST_HELPER
#
# Boots Debian's current kernel (fetched into the cache by fetch_kernel.sh) in QEMU (software emulation, no KVM needed) on a q35 machine
# with an NVMe controller, a SATA disk on the built-in AHCI controller and a USB mass-storage
# disk behind a USB hub on xHCI. The guest runs the host's own programs (the host root is shared
# read-only over 9p), so it runs the very binary that was built. One boot runs the report as
# root and as an ordinary user; the host then checks both against the English catalog. The SATA
# disk is also read directly and through the privileged helper (both as root), and the report
# runs once more after SMART was turned off on it.
#
# The same boot then tries the privileged path end to end: RETRY (the window's scan up to the
# history: direct reads, then refused NVMe reads again through pkexec and HELPER) runs as root,
# then as the ordinary user with a system bus, polkitd, the POLICY installed where polkit reads
# it and a test-only rule granting the action to that user (standing in for an active desktop
# session), and once more with a rule that grants only the self-test action, where no agent can
# ask for a password.
#
# Self-tests: as root, `quenwick --self-test` starts a short and an extended test on the SATA disk
# (QEMU completes each at once and logs it), answers stop, and refuses the NVMe disk (QEMU offers
# no Device Self-test), the USB disk and a disk that is not there; the report afterwards shows
# the passed test. As the ordinary user, the test starts through pkexec and the self-test helper
# when polkit grants the self-test action, and not when it grants only the read action. Whether a
# test started is read from the disk's own self-test log, before and after each step.
#
# While the guest listens for uevents as the window does (QW_UEVENT_LISTEN, a program of the
# build), the host plugs a USB disk in and pulls it out through QEMU's monitor (QMP).
#
# Exit 0 passed, 1 failed, 77 skipped (not root, no QEMU, no kernel to fetch or busybox-static).
set -uo pipefail

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; FAILED=1; }
FAILED=0

APP=${1:?quenwick binary}
LOCALEDIR=${2:?locale directory of the build}
CACHE=${3:?cache directory}
HELPER=${4:?quenwick-smart-helper}
ATA_READ=${5:?ata_direct_read}
RETRY=${6:?helper retry program}
POLICY=${7:?polkit policy}
WATCH_MODULE=${8:?module of the watcher}
LIBDIR=${9:?the library directory under the prefix}
SELF_TEST_HELPER=${10:?quenwick-self-test-helper}
HERE=$(cd "$(dirname "$0")" && pwd)

[ -x "$APP" ] || { echo "FAIL: no program at $APP"; exit 1; }
APP=$(cd "$(dirname "$APP")" && pwd)/$(basename "$APP")
[ "$(id -u)" = 0 ] || skip "must run as root: the guest shares the host's root file system over 9p"
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
for tool in cpio gzip modprobe depmod apt-get dpkg-deb sfdisk mkfs.ext4 gettext; do
    command -v $tool >/dev/null || skip "$tool is not installed"
done
BUSYBOX=/bin/busybox
[ -x $BUSYBOX ] && ! ldd $BUSYBOX >/dev/null 2>&1 || skip "no statically linked /bin/busybox (busybox-static)"
echo q | timeout 30 qemu-system-x86_64 -M q35 -accel tcg -nodefaults -display none \
    -monitor stdio -S >/dev/null 2>&1 || skip "QEMU cannot start a q35 machine with TCG here"

mkdir -p "$CACHE" || exit 1
CACHE=$(cd "$CACHE" && pwd)
exec 9>"$CACHE/.lock"
flock -w 600 9 || { echo "FAIL: $CACHE is locked by another run"; exit 1; }

# --- kernel: Debian's current one, unpacked in the cache; this machine's /boot is not read ------
KVER=$("$HERE/fetch_kernel.sh" "$CACHE") || skip "no kernel for the guest (see above)"
KROOT=$CACHE/kernel/$KVER

# --- initramfs: busybox, this init, the modules for these disks (cached per kernel + init) ----
MODULES="crc32c_generic crct10dif_generic crc64_rocksoft_generic virtio_pci 9pnet_virtio 9p
         overlay nvme ahci sd_mod xhci_pci usb_storage ext4"
KEY=$( { echo "$KVER $MODULES"; cat "$HERE/guest_init.sh"; } | md5sum | cut -c1-12)
INITRD=$CACHE/initramfs-$KVER-$KEY.cpio.gz
if [ ! -s "$INITRD" ]; then
    STAGE=$(mktemp -d "$CACHE/stage.XXXXXX")
    mkdir -p "$STAGE"/{bin,dev,proc,sys,io,lower,ovl,newroot,etc/qw}
    cp $BUSYBOX "$STAGE/bin/busybox"
    ln -s busybox "$STAGE/bin/sh"
    install -m 755 "$HERE/guest_init.sh" "$STAGE/init"
    mknod -m 600 "$STAGE/dev/console" c 5 1
    # modprobe lists each module after the modules it needs; built-in ones are left out.
    for m in $MODULES; do
        modprobe -d "$KROOT" -S "$KVER" --show-depends "$m" || { echo "FAIL: module $m missing for $KVER"; exit 1; }
    done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' > "$STAGE/order"
    while read -r src; do
        dst=$STAGE/lib/modules/$(basename "${src%.ko*}").ko
        mkdir -p "$(dirname "$dst")"
        # busybox insmod hands the bytes to init_module(), which does not decompress.
        case $src in
            *.ko) cp "$src" "$dst" ;;
            *.ko.xz) xz -dc "$src" > "$dst" ;;
            *.ko.zst) zstd -qdc "$src" > "$dst" ;;
            *.ko.gz) gzip -dc "$src" > "$dst" ;;
        esac
        echo "/lib/modules/$(basename "$dst")" >> "$STAGE/etc/qw/modules"
    done < "$STAGE/order"
    rm "$STAGE/order"
    (cd "$STAGE" && find . -print0 | sort -z | cpio --null -o -H newc --quiet -R 0:0) |
        gzip -1 > "$INITRD.tmp" && mv "$INITRD.tmp" "$INITRD"
    rm -rf "$STAGE"
    rm -f $(ls "$CACHE"/initramfs-*.cpio.gz | grep -vF "$INITRD")
fi

# --- disks: fresh sparse images; the NVMe one has a GPT partition with an ext4 volume NVDATA --
RUN=$CACHE/run
rm -rf "$RUN" && mkdir -p "$RUN/io"
truncate -s 256M "$RUN/nvme.img"
truncate -s 128M "$RUN/sata.img"
truncate -s 64M "$RUN/usb.img"
echo 'start=2048, size=409600, type=L' | sfdisk -q --label gpt "$RUN/nvme.img" >/dev/null ||
    { echo "FAIL: sfdisk"; exit 1; }
mkfs.ext4 -q -F -L NVDATA -E offset=$((2048 * 512)) "$RUN/nvme.img" 200M ||
    { echo "FAIL: mkfs.ext4"; exit 1; }
echo "QW_APP='$APP'" > "$RUN/io/conf"
echo "QW_LOCALEDIR='$LOCALEDIR'" >> "$RUN/io/conf"
echo "QW_MODULES='$KROOT/lib/modules'" >> "$RUN/io/conf"
echo "QW_HELPER='$(cd "$(dirname "$HELPER")" && pwd)/$(basename "$HELPER")'" >> "$RUN/io/conf"
echo "QW_ATA_READ='$(cd "$(dirname "$ATA_READ")" && pwd)/$(basename "$ATA_READ")'" >> "$RUN/io/conf"
echo "QW_RETRY='$(cd "$(dirname "$RETRY")" && pwd)/$(basename "$RETRY")'" >> "$RUN/io/conf"
echo "QW_POLICY='$(cd "$(dirname "$POLICY")" && pwd)/$(basename "$POLICY")'" >> "$RUN/io/conf"
echo "QW_WATCH_MODULE='$(cd "$(dirname "$WATCH_MODULE")" && pwd)/$(basename "$WATCH_MODULE")'" >> "$RUN/io/conf"
echo "QW_LIBDIR='$LIBDIR'" >> "$RUN/io/conf"
echo "QW_SELF_TEST_HELPER='$(cd "$(dirname "$SELF_TEST_HELPER")" && pwd)/$(basename "$SELF_TEST_HELPER")'" >> "$RUN/io/conf"
# A USB disk for the host to plug in while the guest listens for uevents, with a partition whose
# own events the listener must leave out.
if [ -n "${QW_UEVENT_LISTEN:-}" ]; then
    truncate -s 32M "$RUN/hot.img"
    echo 'start=2048, type=L' | sfdisk -q --label dos "$RUN/hot.img" >/dev/null || fail "sfdisk hot.img"
    echo "QW_UEVENT_LISTEN='$(cd "$(dirname "$QW_UEVENT_LISTEN")" && pwd)/$(basename "$QW_UEVENT_LISTEN")'" >> "$RUN/io/conf"
fi
QMPSOCK=$RUN/qmp.sock
[ ${#QMPSOCK} -lt 100 ] || QMPSOCK=$(mktemp -u /tmp/qw-system-qmp.XXXXXX)

# plug_usb_disk QEMU_PID: once the guest's listener is ready, plug a USB disk into the xHCI
# controller's second port through QEMU's monitor; once the guest has seen it come, pull it out.
plug_usb_disk() {
    local qemu=$1 n=0 qmp="python3 -I $HERE/qmp_send.py $QMPSOCK"
    [ -n "${QW_UEVENT_LISTEN:-}" ] || return 0
    until [ -e "$RUN/io/hotplug-ready" ]; do
        kill -0 "$qemu" 2>/dev/null || return 0
        sleep 0.5
    done
    $qmp '{"execute": "blockdev-add", "arguments": {"driver": "raw", "node-name": "hot0",
            "file": {"driver": "file", "filename": "'"$RUN/hot.img"'"}}}' \
         '{"execute": "device_add", "arguments": {"driver": "usb-storage", "id": "hotusb",
            "bus": "xhci.0", "port": "2", "drive": "hot0", "serial": "QWHOTPLUG0001"}}' \
        >> "$RUN/qmp.log" 2>&1 || echo "device_add failed" >> "$RUN/qmp.log"
    until [ -e "$RUN/io/hotplug-seen" ] || [ $n -ge 180 ]; do
        kill -0 "$qemu" 2>/dev/null || return 0
        sleep 0.5; n=$((n + 1))
    done
    $qmp '{"execute": "device_del", "arguments": {"id": "hotusb"}}' >> "$RUN/qmp.log" 2>&1 ||
        echo "device_del failed" >> "$RUN/qmp.log"
}

# --- boot -------------------------------------------------------------------------------------
# no_timer_check: on a busy host the emulated CPU is too slow for the kernel's IO-APIC timer
# probe, which then panics ("IO-APIC + timer doesn't work!") before any driver loads.
START=$SECONDS
timeout 420 qemu-system-x86_64 -M q35 -accel tcg,thread=multi -cpu max -smp 2 -m 768 \
    -nodefaults -nographic -serial stdio -no-reboot \
    -kernel "$KROOT/boot/vmlinuz-$KVER" -initrd "$INITRD" \
    -append "console=ttyS0 quiet loglevel=4 panic=-1 no_timer_check" \
    -fsdev local,id=fs0,path=/,security_model=passthrough,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=fs0,mount_tag=hostroot \
    -fsdev local,id=fs1,path="$RUN/io",security_model=passthrough \
    -device virtio-9p-pci,fsdev=fs1,mount_tag=qwio \
    -drive file="$RUN/nvme.img",if=none,id=nvm0,format=raw \
    -device nvme,id=nvme0,serial=QWSYSTEST0001,drive=nvm0 \
    -drive file="$RUN/sata.img",if=none,id=sata0,format=raw \
    -device ide-hd,bus=ide.0,drive=sata0,serial=QWSYSTEST0002 \
    -device qemu-xhci,id=xhci -device usb-hub,bus=xhci.0,port=1 \
    -drive file="$RUN/usb.img",if=none,id=usb0,format=raw \
    -device usb-storage,bus=xhci.0,port=1.1,drive=usb0,serial=QWSYSTEST0003,removable=on \
    -qmp "unix:$QMPSOCK,server=on,wait=off" \
    </dev/null >"$RUN/console.log" 2>"$RUN/qemu.stderr" &
QEMU_PID=$!
plug_usb_disk $QEMU_PID
wait $QEMU_PID
QEMU_RC=$?
[ "$QMPSOCK" = "$RUN/qmp.sock" ] || rm -f "$QMPSOCK"
echo "guest ran for $((SECONDS - START)) s (kernel $KVER)"
if [ ! -e "$RUN/io/finished" ]; then
    echo "FAIL: the guest did not finish (qemu exit $QEMU_RC; 124 = timed out)"
    cat "$RUN/io/guest-error" 2>/dev/null
    tail -n 30 "$RUN/console.log" "$RUN/qemu.stderr"
    exit 1
fi

# --- checks against the English catalog ---------------------------------------------------------
t() { TEXTDOMAINDIR=$LOCALEDIR LANGUAGE=en LC_ALL=C.UTF-8 gettext -d quenwick -- "$1"; }
for key in app.name reason.invalid reason.needsAdmin; do
    [ "$(t $key)" != "$key" ] || { echo "FAIL: no English catalog in $LOCALEDIR"; exit 1; }
done
DASH=' — '
# like LINE TEMPLATE: the line is the template with its "%@" standing for any text
like() {
    local rest=$2 pattern=
    while [[ $rest == *%@* ]]; do
        pattern+=$(glob_quote "${rest%%"%@"*}")'*'
        rest=${rest#*"%@"}
    done
    pattern+=$(glob_quote "$rest")
    [[ $1 == $pattern ]]
}
glob_quote() { printf '%s' "$1" | sed 's/[][*?\\]/\\&/g'; }
# block REPORT NAME: that disk's lines, from its "[NAME] " line to the next empty line
block() { awk -v head="[$2] " 'index($0, head) == 1 { on = 1 } on && $0 == "" { exit } on' "$1"; }
# has_line BLOCK TEMPLATE
has_line() {
    local line
    while IFS= read -r line; do like "$line" "$2" && return 0; done <<< "$1"
    return 1
}
check_report() {  # check_report WHO NVME_REASON_KEY [SATA_REASON_KEY]
    local who=$1 out=$RUN/io/$1.out nvme sata usb
    echo "--- report as $who ---"; cat "$out"
    [ "$(cat "$RUN/io/$who.status")" = 0 ] || fail "$who: exit status $(cat "$RUN/io/$who.status")"
    [ -s "$RUN/io/$who.err" ] && { echo "$who: stderr:"; cat "$RUN/io/$who.err"; }
    like "$(head -n1 "$out")" "$(t app.name)$DASH%@, Linux %@" || fail "$who: header"
    [ "$(grep '^\[' "$out" | cut -d' ' -f1 | tr '\n' ' ')" = "[nvme0n1] [sda] [sdb] " ] ||
        fail "$who: disks not listed as nvme0n1, sda, sdb"
    [ "$(tail -c1 "$out" | od -An -c | tr -d ' ')" = '\n' ] || fail "$who: no final line feed"

    nvme=$(block "$out" nvme0n1)
    like "$(head -n1 <<< "$nvme")" "[nvme0n1] $(t disk.builtInSSD)${DASH}NVDATA$(t subtitle.separator)%@$(t subtitle.separator)$(t connection.builtIn)" ||
        fail "$who: NVMe disk is not a built-in SSD with its volume NVDATA"
    has_line "$nvme" "  $(t verdict.unreadable): $(t summary.unreadable)" || fail "$who: NVMe verdict"
    has_line "$nvme" "  $(t label.whyUnreadable): $(t "$2")" || fail "$who: NVMe reason is not $2"
    has_line "$nvme" "  - $(t next.unreadable)" || fail "$who: NVMe advice"

    sata=$(block "$out" sda)
    like "$(head -n1 <<< "$sata")" "[sda] $(t disk.builtInDisk)${DASH}%@$(t connection.builtIn)" ||
        fail "$who: SATA disk is not a built-in disk"
    if [ -n "${3:-}" ]; then
        has_line "$sata" "  $(t label.whyUnreadable): $(t "$3")" || fail "$who: SATA reason is not $3"
    else
        # Read: whatever the report makes of the reading, no reason why it could not be read.
        ! has_line "$sata" "  $(t label.whyUnreadable): %@" || fail "$who: SATA disk was not read"
        # QEMU's disk passes RETURN STATUS with clean attributes; its 190 says 31 degrees and its
        # attribute 9 one hour, shown as approximate.
        has_line "$sata" "  $(t verdict.healthy): $(t summary.healthy)" ||
            fail "$who: SATA disk is not judged healthy"
        has_line "$sata" "  $(t metric.temperature): $(t metric.temperature.value | sed 's/%@/31/')" ||
            fail "$who: SATA temperature not shown"
        has_line "$sata" "  $(t metric.powerOn): $(t metric.ata.powerOn.about | sed 's/%@/1/')" ||
            fail "$who: SATA power-on time not shown"
    fi

    usb=$(block "$out" sdb)
    like "$(head -n1 <<< "$usb")" "[sdb] %@$(t connection.usb)" || fail "$who: USB disk line"
    has_line "$usb" "  $(t label.whyUnreadable): $(t reason.usb)" || fail "$who: USB reason"
    has_line "$usb" "    $(t usb.enclosure | sed 's/%@/%@QEMU USB HARDDRIVE/')" ||
        fail "$who: USB enclosure line"
    has_line "$usb" "    $(t usb.hub | sed 's/%@/QEMU USB Hub/')" || fail "$who: USB hub line"
    has_line "$usb" "    $(t usb.otherCases)" || fail "$who: USB closing line"
    [ "$(tail -n1 "$out")" = "  - $(t next.unreadable)" ] || fail "$who: USB disk is not last"
    [ ! -s "$RUN/io/$who.history" ] || fail "$who: report mode wrote under ~/.local/share"
}
check_report root reason.invalid
check_report user reason.needsAdmin reason.needsAdmin
check_report root-smart-off reason.invalid reason.smartOff

echo "--- SATA disk read directly and through the helper, as root ---"
cat "$RUN/io/ata-direct.out" "$RUN/io/ata-helper.out"
direct_line=$(head -n1 "$RUN/io/ata-direct.out")
[[ $direct_line == "sda 0 0 passed "* ]] || fail "direct read of sda: ${direct_line:0:40}"
[ "$(sed -n 2p "$RUN/io/ata-direct.out")" = "model=QEMU HARDDISK status=passed attributes=1,3,4,5,9,12,190," ] ||
    fail "direct read of sda: not the QEMU disk's model, status and attribute table"
[ "$(cat "$RUN/io/ata-helper.out")" = "$direct_line" ] ||
    fail "the helper's line for sda differs from the direct read"

echo "--- the background watcher's check, as root ---"
cat "$RUN/io/watch.out" "$RUN/io/watch.err"
[ "$(cat "$RUN/io/watch.status")" = 0 ] || fail "watcher: exit status $(cat "$RUN/io/watch.status")"
# The SATA disk was read and is healthy, so the check recorded it and had nothing to tell.
[ "$(cat "$RUN/io/watch.out")" = "$(t watch.out.nothingNew)" ] ||
    fail "watcher: the check did not say that no disk got worse"
grep -qx 'history.json' "$RUN/io/watch.history" || fail "watcher: the check recorded no history"

# --- the machine-readable outputs of the same machine, as root ------------------------------------
PY=/usr/bin/python3
FIX=$HERE/../fixtures
echo "--- JSON and Prometheus as root ---"
for run in root-json root-prom; do
    [ "$(cat "$RUN/io/$run.status")" = 0 ] || fail "$run: exit status $(cat "$RUN/io/$run.status")"
    [ -s "$RUN/io/$run.err" ] && { echo "$run: stderr:"; cat "$RUN/io/$run.err"; }
done
[ ! -s "$RUN/io/root-prom.out" ] || fail "--output also printed to standard output"
[ "$(cat "$RUN/io/root-prom.dir")" = quenwick.prom ] ||
    fail "--output left other files beside quenwick.prom: $(cat "$RUN/io/root-prom.dir")"
cat "$RUN/io/root-prom.file"
$PY -I "$FIX/check_json_schema.py" "$HERE/../../docs/report-json.schema.json" "$RUN/io/root-json.out" ||
    fail "the guest's JSON does not validate against the schema"
$PY -I "$FIX/check_prometheus.py" "$RUN/io/root-prom.file" ||
    fail "the guest's metrics do not pass the parser and naming rules"
titles=()
for v in healthy caution danger unreadable; do titles+=("$(t verdict.$v)=$v"); done
$PY -I "$HERE/compare_outputs.py" "$RUN/io/root.out" "$RUN/io/root-json.out" \
    "$RUN/io/root-prom.file" "${titles[@]}" "$(t label.whyUnreadable)" ||
    fail "JSON or Prometheus output disagrees with the text report"

# --- self-tests, as root and through the self-test helper ------------------------------------------
# fill TEMPLATE VALUE...: the template with its "%@" replaced by the values in turn; any "%@" left
# over stays, for `like` to match any text there.
fill() {
    local out= rest=$1 v; shift
    for v in "$@"; do
        [[ $rest == *%@* ]] || break
        out+=${rest%%"%@"*}$v
        rest=${rest#*"%@"}
    done
    printf '%s' "$out$rest"
}
# self_test_answer RUN STATUS STDOUT_TEMPLATE STDERR_TEMPLATE: exit status and both outputs
self_test_answer() {
    local io=$RUN/io/$1
    [ "$(cat "$io.status" 2>/dev/null)" = "$2" ] ||
        fail "$1: exit status $(cat "$io.status" 2>/dev/null), not $2"
    like "$(cat "$io.out" 2>/dev/null)" "$3" || fail "$1: printed '$(cat "$io.out" 2>/dev/null)'"
    like "$(cat "$io.err" 2>/dev/null)" "$4" || fail "$1: said '$(cat "$io.err" 2>/dev/null)'"
}
# log_says RUN LINE: the disk's self-test log after that step, as ata_direct_read prints it
log_says() {
    [ "$(cat "$RUN/io/$1.self-tests" 2>/dev/null)" = "$2" ] ||
        fail "$1: the disk's self-test log says '$(cat "$RUN/io/$1.self-tests" 2>/dev/null)', not '$2'"
}
# newest_status JSON: the SATA disk's newestSelfTestStatus in a --json report
newest_status() {
    $PY -I -c 'import json, sys
disks = {d["device"]: d for d in json.load(open(sys.argv[1], encoding="utf-8"))["disks"]}
reading = disks["sda"]["reading"] or {}
print(json.dumps(reading.get("newestSelfTestStatus", "absent")))' "$1" 2>&1
}
# tn KEY N: the plural form of KEY for N
tn() { TEXTDOMAINDIR=$LOCALEDIR LANGUAGE=en LC_ALL=C.UTF-8 ngettext -d quenwick -- "$1" "$1" "$2"; }

echo "--- self-tests as root ---"
for run in st-short st-extended st-stop st-nvme st-usb st-unknown; do
    echo "$run: exit $(cat "$RUN/io/$run.status" 2>/dev/null)"
    cat "$RUN/io/$run.out" "$RUN/io/$run.err" 2>/dev/null
done
for run in st-before st-short st-extended st-stop st-root-done; do
    echo "$run: log: $(cat "$RUN/io/$run.self-tests" 2>/dev/null)"
done
log_says st-before "entries 0 newest -"
# QEMU's disk asks 2 minutes for a short test and 54 for an extended one (SMART data 372, 373).
self_test_answer st-short 0 "$(fill "$(t selfTest.cli.startedShort)" sda 2)" ""
log_says st-short "entries 1 newest short passed"
self_test_answer st-extended 0 "$(fill "$(t selfTest.cli.startedExtended)" sda 54)" ""
log_says st-extended "entries 2 newest extended passed"
# QEMU does not emulate the abort (7Fh) and aborts the command: refused, with the disk's status.
self_test_answer st-stop 2 "" "quenwick: $(fill "$(t selfTest.cli.notRunning)" sda)"
log_says st-stop "entries 2 newest extended passed"
self_test_answer st-nvme 2 "" "quenwick: $(fill "$(t selfTest.cli.unsupported)" nvme0n1)"
# The USB disk's bridge is sent no ATA command, so it has no self-test to start.
self_test_answer st-usb 2 "" "quenwick: $(fill "$(t selfTest.cli.noDisk)" sdb)"
self_test_answer st-unknown 2 "" "quenwick: $(fill "$(t selfTest.cli.noDisk)" sdz)"
log_says st-root-done "entries 2 newest extended passed"

echo "--- the report after the short self-test ---"
cat "$RUN/io/st-report.out"
for run in st-report st-json; do
    [ "$(cat "$RUN/io/$run.status")" = 0 ] || fail "$run: exit status $(cat "$RUN/io/$run.status")"
done
# Before any test QEMU's log names none; after it, the newest entry passed (status 0).
[ "$(newest_status "$RUN/io/root-json.out")" = null ] ||
    fail "JSON before the self-test: newestSelfTestStatus $(newest_status "$RUN/io/root-json.out")"
[ "$(newest_status "$RUN/io/st-json.out")" = 0 ] ||
    fail "JSON after the self-test: newestSelfTestStatus $(newest_status "$RUN/io/st-json.out")"
sata=$(block "$RUN/io/st-report.out" sda)
has_line "$sata" "  $(t verdict.healthy): $(t summary.healthy)" ||
    fail "after the self-test the SATA disk is not judged healthy"
# QEMU logs every test at 1234h power-on hours.
has_line "$(block "$RUN/io/root.out" sda)" "  $(t metric.selfTest): $(t metric.selfTest.none)" ||
    fail "before the self-test the report does not say the SATA disk has none on record"
has_line "$sata" \
    "  $(t metric.selfTest): $(fill "$(tn metric.selfTest.passed 4660)" "$(t selfTest.kind.short)" 4,660)" ||
    fail "the report does not show the passed short self-test"

if [ ! -e "$RUN/io/retry-skipped" ]; then
    echo "--- self-tests as the ordinary user, through pkexec and the self-test helper ---"
    for run in st-user-read-only st-user; do
        echo "$run: exit $(cat "$RUN/io/$run.status" 2>/dev/null)," \
             "log: $(cat "$RUN/io/$run.self-tests" 2>/dev/null)"
        cat "$RUN/io/$run.out" "$RUN/io/$run.err" 2>/dev/null
    done
    # Only the read action granted: pkexec refuses the self-test helper, and the disk logs nothing.
    self_test_answer st-user-read-only 2 "" "quenwick: $(t selfTest.cli.notAllowed)"
    log_says st-user-read-only "entries 2 newest extended passed"
    # Only the self-test action granted: the test starts, and the disk logs it.
    self_test_answer st-user 0 "$(fill "$(t selfTest.cli.startedShort)" sda 2)" ""
    log_says st-user "entries 3 newest short passed"
fi

# smartctl, where the guest has it, reads the same log: as many entries, the newest one passed.
last=st-root-done
[ -e "$RUN/io/retry-skipped" ] || last=st-user
if [ -s "$RUN/io/st-smartctl.json" ]; then
    $PY -I -c 'import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))["ata_smart_self_test_log"]["standard"]
table = log.get("table", [])
print(len(table), "entries, newest passed:", bool(table) and table[0]["status"]["passed"])' \
        "$RUN/io/st-smartctl.json" > "$RUN/io/st-smartctl.summary" 2>&1
    echo "smartctl: $(cat "$RUN/io/st-smartctl.summary")"
    entries=$(awk '{ print $2 }' "$RUN/io/$last.self-tests" 2>/dev/null)
    [ "$(cat "$RUN/io/st-smartctl.summary")" = "$entries entries, newest passed: True" ] ||
        fail "smartctl reads the self-test log otherwise than ata_direct_read: $(cat "$RUN/io/$last.self-tests")"
fi

# --- a USB disk plugged in and pulled out, as the window's listener hears it ------------------------
if [ -n "${QW_UEVENT_LISTEN:-}" ]; then
    echo "--- uevents while a USB disk came and went ---"
    cat "$RUN/io/hotplug.out" "$RUN/io/hotplug.err" "$RUN/qmp.log" 2>/dev/null
    [ "$(cat "$RUN/io/hotplug.status" 2>/dev/null)" = 0 ] ||
        fail "uevents: the listener did not see a disk come and go (status $(cat "$RUN/io/hotplug.status" 2>/dev/null))"
    # sda and sdb are taken: the plugged disk is the next one.
    grep -qx 'add sdc' "$RUN/io/hotplug.out" || fail "uevents: no add of sdc"
    grep -qx 'remove sdc' "$RUN/io/hotplug.out" || fail "uevents: no remove of sdc"
    ! grep -q ' sdc[0-9]' "$RUN/io/hotplug.out" || fail "uevents: a partition's event got through"
fi

# --- the privileged path ------------------------------------------------------------------------
value() { awk -v k="$2" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$RUN/io/$1.retry"; }
if [ -e "$RUN/io/retry-skipped" ]; then
    echo "SKIP (privileged path): $(cat "$RUN/io/retry-skipped")"
else
    for who in root granted refused; do
        echo "--- helper retry as $who ---"; cat "$RUN/io/$who.retry" "$RUN/io/$who.retry-err" 2>/dev/null
    done
    # Root reads directly and never needs the helper.
    case $(value root outcome) in refused*|"") fail "root: no direct read of the NVMe log" ;; esac
    # The ordinary user is refused at first; granted, the helper's page gives root's outcome.
    case $(value granted direct) in refused*) ;; *) fail "user: the direct read was not refused" ;; esac
    [ "$(value granted helper)" = /run/qw-prefix/libexec/quenwick/quenwick-smart-helper ] ||
        fail "user: the client did not find the installed helper"
    [ "$(value granted outcome)" = "$(value root outcome)" ] ||
        fail "user with the rule: '$(value granted outcome)', root: '$(value root outcome)'"
    # Without a rule for the read action there is no agent to ask: pkexec gives up, and so does
    # the client, at once.
    case $(value refused outcome) in refused*) ;; *) fail "user without the rule: not refused" ;; esac
    [ "$(value refused milliseconds)" -lt 20000 ] 2>/dev/null ||
        fail "user without the rule: the client waited $(value refused milliseconds) ms"
fi

if [ "$FAILED" = 0 ]; then echo "system test passed"; else echo "system test failed"; fi
exit "$FAILED"
