"""Runs the training workload of the profile-guided build.

Every session file TRAINING_DIR/*.txt is one run of the instrumented
program, in name order, each in a fresh directory under --scratch that holds
the session as its batch file and a config.dat made of TRAINING_DIR/config.dat
plus the BATCH_FILE line. Standard input stays open and empty for the whole
run: the searches never see waiting input (end of input would count as
"quit" and interrupt them), and the session's own last line "quit" ends the
run. The counts of all runs add up in --profile-dir.

Training never fails the build: an engine that crashes, hangs (killed after
SESSION_TIMEOUT seconds) or does not exist yet only leaves a thinner
profile. The program's output stays in <scratch>/<session>/output.txt.
"""
import argparse
import glob
import os
import shutil
import subprocess
import time

SESSION_TIMEOUT = 60


def run_session(binary, session, base_config, scratch):
    """One run of the program on one batch file; returns its exit status."""
    name = os.path.splitext(os.path.basename(session))[0]
    workdir = os.path.join(scratch, name)
    os.makedirs(workdir)
    shutil.copyfile(session, os.path.join(workdir, name + ".txt"))
    with open(os.path.join(workdir, "config.dat"), "w") as f:
        f.write(base_config + "BATCH_FILE %s.txt\n" % name)
    with open(os.path.join(workdir, "output.txt"), "wb") as out, \
            open(os.path.join(workdir, "errors.txt"), "wb") as err:
        try:
            proc = subprocess.Popen([binary], cwd=workdir, stdin=subprocess.PIPE,
                                    stdout=out, stderr=err)
        except OSError as e:
            return "not started (%s)" % e
        try:
            status = proc.wait(SESSION_TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            status = "killed after %d s" % SESSION_TIMEOUT
        proc.stdin.close()
    return status


def main():
    parser = argparse.ArgumentParser()
    for option in ("--bin", "--profile-dir", "--training-dir", "--scratch", "--stamp"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    # 1. A fresh profile: counts of an older program must not add up with these.
    for path in (args.profile_dir, args.scratch):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    with open(os.path.join(args.training_dir, "config.dat")) as f:
        base_config = f.read()

    # 2. One run per session. Every exit of the program has status 1.
    started = time.monotonic()
    for session in sorted(glob.glob(os.path.join(args.training_dir, "*.txt"))):
        t0 = time.monotonic()
        status = run_session(args.bin, session, base_config, args.scratch)
        name = os.path.basename(session)
        note = "" if status == 1 else ", ended with %s: the profile may be incomplete" % status
        print("-- training session %s: %.1f s%s" % (name, time.monotonic() - t0, note))

    # 3. Report and mark the profile as made.
    count = len(glob.glob(os.path.join(args.profile_dir, "*.gcda")))
    seconds = time.monotonic() - started
    print("-- training done in %.1f s: %d profile files" % (seconds, count))
    with open(args.stamp, "w") as f:
        f.write("%d profile files, %.1f s\n" % (count, seconds))


if __name__ == "__main__":
    main()
