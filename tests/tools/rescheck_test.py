"""rescheck against the committed resources and against copies of them with
one fault each: a missing id, a wrong class, run-time names that collide, a
malformed line. Usage: rescheck_test.py RESCHECK RESOURCES"""
import os
import subprocess
import sys
import tempfile


def fnv1a(text):
    h = 0x811C9DC5
    for b in text.encode("utf-8"):
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def run(tool, *args):
    done = subprocess.run([tool, *args], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


def main():
    tool, resources = sys.argv[1], sys.argv[2]
    with open(resources, encoding="utf-8") as f:
        original = f.read()
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f"{what}: got {got!r}, want {want!r}")

    code, out = run(tool, resources)
    expect("committed resources", (code, out.startswith("rescheck: ok ")), (0, True))

    with tempfile.TemporaryDirectory() as tmp:
        def variant(name, text):
            path = os.path.join(tmp, name)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            return path

        lines = original.splitlines(keepends=True)
        missing = variant("missing.res", "".join(l for l in lines if "0xea9829a6" not in l))
        expect("missing id", run(tool, missing), (1, "missing 0xea9829a6\n"))

        wrong = variant("class.res", original.replace(
            "widget 0xce67817c send_subject D", "widget 0xce67817c send_subject B"))
        expect("wrong class", run(tool, wrong), (1, "class 0xce67817c B want D\n"))

        shadowing = fnv1a("list_gui_filelist")
        clash = variant("clash.res", original + f"\ntemplate 0x{shadowing:08x} shadowing\n")
        expect("fixed id shadows a run-time name", run(tool, clash),
               (1, f"collision list_gui_filelist 0x{shadowing:08x}\n"))

        names = variant("names.txt", "# online ids\nbob\n\nalice\n")
        expect("names that collide with nothing", run(tool, resources, "--names", names)[0], 0)
        plane = fnv1a("tgo_dest_plane_bob")
        clash2 = variant("clash2.res", original + f"\nstring 0x{plane:08x} shadow text\n")
        expect("an online id's name collides", run(tool, clash2, "--names", names),
               (1, f"collision tgo_dest_plane_bob 0x{plane:08x}\n"))
        expect("unreadable names file", run(tool, resources, "--names",
                                            os.path.join(tmp, "none.txt"))[0], 2)

        at = next(i for i, l in enumerate(lines) if l.startswith("plugin ")) + 1
        bad = lines[:at] + ["widget 0x1 broken A - 0 0 1 1\n"] + lines[at:]
        malformed = variant("malformed.res", "".join(bad))
        expect("malformed", run(tool, malformed),
               (2, f"{malformed}:{at + 1}: widget outside a page or template\n"))
        bad = lines[:] + ["template 0x2 t\n", "widget 0x3 w Z - 0 0 1 1\n"]
        malformed = variant("class.res", "".join(bad))
        expect("unknown class", run(tool, malformed),
               (2, f"{malformed}:{len(lines) + 2}: bad class\n"))

    expect("hash", run(tool, "--hash", "", "file_list"),
           (0, f"0x811c9dc5 \n0x{fnv1a('file_list'):08x} file_list\n"))
    expect("show", run(tool, resources, "--show", "0x8e8f2efa"),
           (0, "0x8e8f2efa A send_picture\n0x8e8f2efa A confirm_picture\n"))
    expect("show template", run(tool, resources, "--show", "0x14c127b0"),
           (0, "0x14c127b0 template page_frame\n"))
    expect("string", run(tool, resources, "--string", "0x29b76528"),
           (0, "You can choose up to %1 players.\n"))
    expect("unknown string", run(tool, resources, "--string", "0x12345678")[0], 1)
    expect("bad argument", run(tool, resources, "--show", "nothex")[0], 2)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
