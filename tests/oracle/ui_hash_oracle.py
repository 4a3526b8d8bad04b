"""OruIdParam::HashName (through `rescheck --hash`) against FNV-1a 32 computed
here from its definition, over the system's run-time names and random
UTF-8 names. Usage: ui_hash_oracle.py RESCHECK"""
import random
import subprocess
import sys


def fnv1a32(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def main():
    tool = sys.argv[1]
    rng = random.Random(20260301)
    names = ["", "a", "foobar", "list_gui_filelist", "file_list", "tgo_dest_plane_alice",
             "tgo_dest_id_alice", "popup_list_view_list_item"]
    names += [f"page_popup_list_view{i}" for i in range(16)]
    alphabet = "abcXYZ019_-" + "\u00e9\u00df\u3042\u4e2d\U0001f600"
    for _ in range(3000):
        names.append("".join(rng.choice(alphabet) for _ in range(rng.randint(1, 24))))
    failures = 0
    for start in range(0, len(names), 500):
        batch = names[start:start + 500]
        out = subprocess.run([tool, "--hash", *batch], capture_output=True, check=True,
                             timeout=60).stdout.decode("utf-8").split("\n")
        if len(out) != len(batch) + 1 or out[-1] != "":
            print(f"driver printed {len(out) - 1} lines for {len(batch)} names")
            return 1
        for name, line in zip(batch, out):
            want = f"0x{fnv1a32(name.encode('utf-8')):08x} {name}"
            if line != want:
                failures += 1
                if failures <= 10:
                    print(f"{name!r}: got {line!r}, want {want!r}")
    print(f"{len(names)} names, {failures} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
