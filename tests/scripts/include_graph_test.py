#!/usr/bin/env python3
"""scripts/include-graph on a copy of the real tree with one include added: a layer reached that no
rule allows fails and names the file, the header and the rule; an allowed include passes."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(TOP, "scripts", "include-graph")
RULES = os.path.join(TOP, "scripts", "include-graph.rules")


def rule_line(source):
    """The rule of a folder as the script quotes it: 'include-graph.rules:N source: ...'."""
    with open(RULES, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            text = text.split("#", 1)[0].strip()
            if text.split(":", 1)[0] == source:
                return f"include-graph.rules:{number} {text}"
    raise AssertionError(f"no rule for {source}")


# (name, file to add the include to, include line, exit status, what stderr must say)
CASES = [
    ("a colour header from the composer",
     "album/compose/Composer.cpp", '#include "player/colour/YuvCoefficients.h"', 1,
     ["album/compose/Composer.cpp includes player/colour/YuvCoefficients.h: "
      "album/compose may not include player/colour", rule_line("album/compose")]),
    ("the same reached by a relative path",
     "album/compose/Composer.cpp", '#include "../../player/colour/YuvCoefficients.h"', 1,
     ["album/compose/Composer.cpp includes player/colour/YuvCoefficients.h"]),
    ("a header of a folder the rule allows only one header of",
     "player/ui/CCanvas.cpp", '#include "platform/system/AppFolder.h"', 1,
     ["player/ui/CCanvas.cpp includes platform/system/AppFolder.h: player/ui may not include platform/system",
      rule_line("player/ui")]),
    ("the one header the rule allows",
     "player/render/CGdiRenderer.cpp", '#include "platform/system/QueuedCall.h"', 0, []),
    ("an include back up that closes a circle",
     "platform/log/Log.cpp", '#include "player/app/CPlayerCtrl.h"', 1,
     ["platform/log/Log.cpp includes player/app/CPlayerCtrl.h: platform/log may not include player/app"]),
    ("the log, which every folder may include",
     "player/colour/YuvCoefficients.h", '#include "platform/log/Log.h"', 0, []),
    ("a folder no rule names",
     "player/extra/Extra.cpp", '#include "platform/system/Clock.h"', 1,
     ["player/extra/Extra.cpp includes platform/system/Clock.h: player/extra may not include platform/system "
      "(no rule for player/extra in include-graph.rules"]),
    ("nothing added", None, None, 0, []),
]


class IncludeGraph(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="include-graph-")
        cls.tree = os.path.join(cls.work, "tree")
        for root in ("album", "player", "platform"):
            shutil.copytree(os.path.join(TOP, root), os.path.join(cls.tree, root),
                            ignore=shutil.ignore_patterns("*.txt", "*.cmake"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def run_script(self, source_dir, *extra):
        return subprocess.run([sys.executable, SCRIPT, "--quiet", *extra, source_dir],
                              capture_output=True, text=True, timeout=60)

    def test_cases(self):
        for name, path, line, status, messages in CASES:
            with self.subTest(name):
                tree = os.path.join(self.work, "case")
                shutil.rmtree(tree, ignore_errors=True)
                shutil.copytree(self.tree, tree)
                if path:
                    full = os.path.join(tree, path)
                    os.makedirs(os.path.dirname(full), exist_ok=True)
                    with open(full, "a", encoding="utf-8") as f:
                        f.write("\n" + line + "\n")
                result = self.run_script(tree)
                self.assertEqual(result.returncode, status, result.stderr)
                for message in messages:
                    self.assertIn(message, result.stderr)
                if status == 0:
                    self.assertEqual(result.stderr, "")
                else:
                    # Only the added include is reported.
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)

    def test_rules_that_go_round_a_circle_are_refused(self):
        rules = os.path.join(self.work, "circle.rules")
        with open(rules, "w", encoding="utf-8") as f:
            f.write("*: platform/log\nplayer/media: player/engine\nplayer/engine: player/media/CMediaSource.h\n")
        result = self.run_script(self.tree, "--rules", rules)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("player/engine <-> player/media", result.stderr)

    def test_the_real_tree_keeps_to_the_rules(self):
        result = self.run_script(TOP)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
