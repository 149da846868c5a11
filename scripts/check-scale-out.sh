#!/usr/bin/env bash
# Checks the recipes of docs/scale-out.md by running them as written there:
# a one-node Slurm cluster (slurmctld, slurmd, munge) runs the array job, GNU
# parallel runs the ssh recipe against three host names that an sshd on
# 127.0.0.1 answers, and the one-machine recipe runs as it stands. Each works
# on a generated photo store whose names are awkward (spaces, newlines,
# quotes, a leading dash, UTF-8, wildcards, deep folders) and holds one broken
# photo. Every recipe's output tree must equal, file by file and byte by byte,
# that of one unsharded run, and exactly the shard that owns the broken photo
# must report a failure.
#
# The recipes are read from docs/scale-out.md; only their "/srv/" prefix is
# moved into a scratch folder, so the page is what is checked.
# Usage (as root): scripts/check-scale-out.sh [PIXMARSH-CLI]
# Installs slurm-wlm, munge, parallel and openssh-server when missing. Takes a
# few minutes, so CI does not run it. KEEP_WORK=1 keeps the scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cli=$(realpath "${1:-build/pixmarsh-cli}")
[ -x "$cli" ] || { echo "no pixmarsh-cli at $cli: build it with scripts/build.sh build" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "run as root (Slurm and sshd daemons)" >&2; exit 1; }
start=$SECONDS
py=/usr/bin/python3  # Debian's, with Pillow
step() { echo "== $* ($((SECONDS - start)) s)"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

need=()
for p in slurm-wlm munge parallel openssh-server openssh-client python3-pil; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  step "apt-get install ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" > /dev/null
fi

work=$(mktemp -d /tmp/pixmarsh-scale.XXXXXX)
chmod 755 "$work"
srv=$work/srv
bin=$work/bin
mkdir -p "$srv/jobs" "$bin" "$work/home" "$work/results"
ln -s "$cli" "$bin/pixmarsh-cli"
export PATH=$bin:$PATH HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_STATE_HOME=$work/home/state
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"
pids=()
started_munged=
cleanup() {
  for pidfile in "$work"/slurm/*.pid "$work"/ssh/sshd.pid $started_munged; do
    [ -f "$pidfile" ] && pids+=("$(cat "$pidfile")")
  done
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  # The daemons write their state as they end: wait for them before removing it.
  for _ in $(seq 50); do
    alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2> /dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.2
  done
  [ "${KEEP_WORK:-0}" = 1 ] && echo "scratch kept in $work" || rm -rf "$work"
}
trap cleanup EXIT

step "recipes read from docs/scale-out.md"
"$py" - "$repo/docs/scale-out.md" "$srv" "$work/recipes" << 'EOF'
import os, re, sys
page, srv, out = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(page, encoding="utf-8").read()
fenced, indented, block, fence = [], [], [], None
for line in text.split("\n") + [""]:
    if line.startswith("```"):
        if fence is None:
            fence = []
        else:
            fenced.append("\n".join(fence) + "\n")
            fence = None
        continue
    if fence is not None:
        fence.append(line)
        continue
    if line.startswith("    "):
        block.append(line[4:])
    else:
        if block and not any(b.startswith("#SBATCH") for b in block):
            indented.append("\n".join(block) + "\n")
        block = []
def pick(blocks, must, must_not=None):
    found = [b for b in blocks if must in b and (must_not is None or must_not not in b)]
    if not found:
        sys.exit(f"docs/scale-out.md has no block with {must!r}")
    return found[0].replace("/srv/", srv + "/")
os.makedirs(out)
recipes = {
    "shrink.ini": pick(indented, 'directory="/srv/photos"'),
    "list.sh": "".join(l + "\n" for l in pick(indented, "find /srv/photos").split("\n")
                       if l.startswith("find ")),
    "slurm-submit.sh": pick(indented, "sbatch shrink.sbatch"),
    "shrink.sbatch": pick(fenced, "#SBATCH"),
    "parallel-ssh.sh": pick(fenced, "--sshlogin", "--retry-failed"),
    "parallel-retry.sh": pick(fenced, "--retry-failed"),
    "parallel-local.sh": pick(indented, "parallel pixmarsh-cli"),
}
for name, body in recipes.items():
    with open(os.path.join(out, name), "w", encoding="utf-8") as f:
        f.write(body)
EOF
# The profile is written with CRLF line ends as the window writes profiles.
sed 's/$/\r/' "$work/recipes/shrink.ini" > "$srv/jobs/shrink.ini"
cp "$work/recipes/shrink.sbatch" "$srv/jobs/shrink.sbatch"
grep -q '^#SBATCH --array=0-15' "$srv/jobs/shrink.sbatch" || fail "the Slurm recipe is not a 16-task array"

step "a photo store with awkward names"
"$py" - "$srv/photos" << 'EOF'
import os, random, sys
from PIL import Image, ImageDraw
root = sys.argv[1]
folders = ["", "with space", "-dash", "ünïcödé ☃", "new\nline", "quote ' and \"", "star*?[x]",
           "back\\slash", "deep/a/b/c/d", "dots...", " lead and trail ", "x" * 200]
names = ["photo.jpg", "IMG 0001.jpg", "-rf.jpg", "ü.jpg", "tab\there.jpg", "$HOME.jpg",
         "a\nb.jpg", "'quoted'.jpg", "[1].jpg", "%s%n.jpg", ".hidden.jpg", "y" * 230 + ".jpg"]
rng = random.Random(7)
count = 0
for i, folder in enumerate(folders):
    os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name in rng.sample(names, 4):
        w, h = rng.choice([(1600, 1200), (1200, 1600), (2000, 900), (640, 480), (801, 601)])
        img = Image.new("RGB", (w, h))
        d = ImageDraw.Draw(img)
        for _ in range(40):
            x0, y0 = rng.randrange(w), rng.randrange(h)
            d.ellipse([x0, y0, x0 + rng.randrange(50, 600), y0 + rng.randrange(50, 600)],
                      fill=(rng.randrange(256), rng.randrange(256), rng.randrange(256)))
        img.save(os.path.join(root, folder, name), quality=rng.choice([75, 90, 95]))
        count += 1
# A photo that breaks off after its first kilobytes: a failure in one shard.
data = open(os.path.join(root, folders[0], os.listdir(os.path.join(root, folders[0]))[0]), "rb").read()
with open(os.path.join(root, "broken.jpg"), "wb") as f:
    f.write(data[:600])
print(f"{count} photos and one broken photo in {len(folders)} folders")
EOF
broken=$srv/photos/broken.jpg

# Runs a recipe and moves its output tree aside under results/NAME.
collect() {
  [ -d "$srv/photos-800" ] || fail "$1 wrote no outputs"
  mv "$srv/photos-800" "$work/results/$1"
}

step "one unsharded run (the reference)"
set +e
pixmarsh-cli run --profile "$srv/jobs/shrink.ini" --keep-going --quiet
status=$?
set -e
[ $status = 1 ] || fail "the unsharded run exited $status, not 1 (one broken photo)"
collect reference

# The shard of the broken photo among N, by the rule the page states.
shard_of() {
  "$py" -c '
import sys
h = 0xcbf29ce484222325
for b in sys.argv[1].encode():
    h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print(h % int(sys.argv[2]))' "$1" "$2"
}

step "Slurm: a one-node cluster"
mkdir -p "$work/slurm/state" "$work/slurm/spool"
host=$(hostname -s)
cpus=$(nproc)
mem=$(($(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 / 2))
cat > "$work/slurm/slurm.conf" << EOF
ClusterName=pixcheck
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
StateSaveLocation=$work/slurm/state
SlurmdSpoolDir=$work/slurm/spool
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU_Memory
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MinJobAge=3600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=check Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm/slurm.conf
if ! munge -n 2> /dev/null | unmunge > /dev/null 2>&1; then
  [ -f /etc/munge/munge.key ] || mungekey --create --keyfile=/etc/munge/munge.key
  chown munge:munge /etc/munge/munge.key && chmod 400 /etc/munge/munge.key
  install -d -o munge -g munge -m 755 /run/munge
  runuser -u munge -- /usr/sbin/munged
  started_munged=/run/munge/munged.pid
  munge -n | unmunge > /dev/null || fail "munged does not answer"
fi
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
deadline=$((SECONDS + 60))
until sinfo -h -o '%t' 2> /dev/null | grep -q '^idle'; do
  [ $SECONDS -lt $deadline ] || { tail "$work/slurm/"*.log >&2; fail "the Slurm node did not come up"; }
  sleep 1
done
sinfo -o '%P %n %c %m %t'

step "Slurm: the list and the array job as the page writes them"
(cd "$srv/jobs" && bash -e "$work/recipes/list.sh")
submitted=$(cd "$srv/jobs" && bash -e "$work/recipes/slurm-submit.sh")
echo "$submitted"
job=$(sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p' <<< "$submitted")
[ -n "$job" ] || fail "sbatch did not submit the job"
deadline=$((SECONDS + 1800))
while [ -n "$(squeue -h -j "$job" 2> /dev/null)" ]; do
  [ $SECONDS -lt $deadline ] || fail "the array job did not finish in 30 minutes"
  sleep 2
done
expected=$(shard_of "$broken" 16)
scontrol -o show job "$job" | "$py" -c '
import re, sys
expected = int(sys.argv[1])
tasks = {}
for line in sys.stdin:
    task = re.search(r"ArrayTaskId=(\d+)", line)
    if task:
        tasks[int(task.group(1))] = (re.search(r"JobState=(\S+)", line).group(1),
                                     re.search(r"ExitCode=(\S+)", line).group(1))
if sorted(tasks) != list(range(16)):
    sys.exit(f"tasks seen: {sorted(tasks)}")
for k, (state, code) in sorted(tasks.items()):
    want = ("FAILED", "1:0") if k == expected else ("COMPLETED", "0:0")
    if (state, code) != want:
        sys.exit(f"task {k}: {state} {code}, expected {want[0]} {want[1]}")
print(f"16 tasks: task {expected} FAILED 1:0 (it owns broken.jpg), the others COMPLETED 0:0")
' "$expected" || fail "Slurm task states"
"$py" - "$srv/jobs/logs" "$job" "$expected" << 'EOF' || fail "Slurm task logs"
import json, os, sys
logs, job, expected = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = 0
for k in range(16):
    out = os.path.join(logs, f"shrink-{job}_{k}.out")
    objects = [json.loads(line) for line in open(out, encoding="utf-8") if line.strip()]
    if not objects:
        sys.exit(f"{out} is empty")
    files += len(objects) - 1
print(f"the 16 .out files hold one JSON object per file ({files} in all) and a summary each")
EOF
collect slurm

step "GNU parallel over ssh: node1, node2 and node3 answered by an sshd on 127.0.0.1"
mkdir -p "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/user_key"
cp "$work/ssh/user_key.pub" "$work/ssh/authorized_keys"
cat > "$work/ssh/sshd_config" << EOF
Port 2222
ListenAddress 127.0.0.1
HostKey $work/ssh/host_key
PidFile $work/ssh/sshd.pid
AuthorizedKeysFile $work/ssh/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
SetEnv PATH=$bin:/usr/bin:/bin HOME=$HOME
EOF
cat > "$work/ssh/ssh_config" << EOF
Host node1 node2 node3
  HostName 127.0.0.1
  Port 2222
  User root
  IdentityFile $work/ssh/user_key
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  BatchMode yes
EOF
install -d -m 755 /run/sshd
/usr/sbin/sshd -f "$work/ssh/sshd_config"
export PARALLEL_SSH="ssh -F $work/ssh/ssh_config"
for n in node1 node2 node3; do $PARALLEL_SSH "$n" pixmarsh-cli --version > /dev/null || fail "ssh to $n"; done
expected=$(shard_of "$broken" 3)
set +e
(cd "$srv/jobs" && bash "$work/recipes/parallel-ssh.sh") > "$work/parallel-ssh.out" 2>&1
status=$?
set -e
[ $status = 1 ] || { cat "$work/parallel-ssh.out" >&2; fail "parallel exited $status, not 1 (one failed shard)"; }
joblog=$srv/jobs/shrink.joblog
failed=$(awk -F'\t' 'NR > 1 && $7 != 0 {print $NF}' "$joblog" | sed 's|.*--shard \([0-9]*\)/3.*|\1|')
[ "$failed" = "$expected" ] || fail "failed shards in the joblog: '$failed', expected $expected"
hosts=$(awk -F'\t' 'NR > 1 {print $2}' "$joblog" | sort -u | tr '\n' ' ')
echo "3 shards on $hosts; shard $expected exited 1 (it owns broken.jpg), the others 0"
echo "tagged report lines: $(grep -c $'^[0-2]\t' "$work/parallel-ssh.out")"
collect parallel-ssh
set +e
(cd "$srv/jobs" && bash "$work/recipes/parallel-retry.sh") > "$work/parallel-retry.out" 2>&1
set -e
rerun=$(($(wc -l < "$joblog") - 4))
[ "$rerun" = 1 ] || fail "--retry-failed ran $rerun shards again, expected 1"
echo "--retry-failed ran only shard $expected again"
collect parallel-retry

step "GNU parallel on one machine: four processes of one worker"
set +e
(cd "$srv/jobs" && bash "$work/recipes/parallel-local.sh") > "$work/parallel-local.out" 2>&1
status=$?
set -e
[ $status = 1 ] || { cat "$work/parallel-local.out" >&2; fail "parallel exited $status, not 1 (one failed shard)"; }
collect parallel-local

step "every recipe's outputs against the unsharded run, file by file"
"$py" - "$work/results" << 'EOF' || fail "outputs differ"
import os, sys
results = sys.argv[1]
def tree(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root)] = open(path, "rb").read()
    return files
reference = tree(os.path.join(results, "reference"))
ok = True
for name in ("slurm", "parallel-ssh", "parallel-local"):
    other = tree(os.path.join(results, name))
    missing = sorted(set(reference) - set(other))
    extra = sorted(set(other) - set(reference))
    differ = sorted(p for p in set(reference) & set(other) if reference[p] != other[p])
    if missing or extra or differ:
        ok = False
        print(f"{name}: {len(missing)} missing, {len(extra)} extra, {len(differ)} differ")
        for p in (missing + extra + differ)[:10]:
            print("   ", repr(p))
    else:
        print(f"{name}: {len(other)} outputs, each byte for byte the unsharded run's")
retry = tree(os.path.join(results, "parallel-retry"))
wrong = [p for p in retry if reference.get(p) != retry[p]]
if not retry or wrong:
    ok = False
    print(f"parallel-retry: {len(retry)} outputs, {len(wrong)} not the unsharded run's")
else:
    print(f"parallel-retry: the failed shard wrote its {len(retry)} outputs again, each the unsharded run's")
sys.exit(0 if ok else 1)
EOF
step "all recipes of docs/scale-out.md passed"
