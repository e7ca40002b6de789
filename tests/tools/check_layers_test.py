#!/usr/bin/env python3
"""The include check on a small tree of its own: what a library's DEPS allow passes, anything
else (an upward include, a neighbour's neighbour, a folder of no library) is refused."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_layers  # noqa: E402

TREE = {
    "platform/CMakeLists.txt": "vorlix_add_unit(vorlix_platform\n  SRCS a.cpp win32/b.cpp\n  DEPS advapi32)\n",
    "platform/files.h": "",
    "platform/win32/files.cpp": '#include "platform/files.h"\n',
    "core/base/CMakeLists.txt": "# base may use the platform\nvorlix_add_unit(vorlix_base\n  DEPS vorlix_platform vorlix_json)\n",
    "core/base/jobs.h": '#include "platform/files.h"\n#include <vector>\n',
    "core/games/CMakeLists.txt": "vorlix_add_unit(vorlix_games DEPS vorlix_base)\n",
    "core/games/db.h": '#include "core/base/jobs.h"\n#include "local.h"\n',
    "server/CMakeLists.txt": "vorlix_add_unit(vorlix_server DEPS vorlix_games vorlix_base)\n",
    "server/routes.cpp": '#include "core/games/db.h"\n',
    "CMakeLists.txt": "add_executable(vorlix_app main.cpp)\ntarget_link_libraries(vorlix_app PRIVATE vorlix_server)\n",
    "main.cpp": '#include "server/routes.h"\n',
    "server/routes.h": "",
}


class CheckLayers(unittest.TestCase):
    def refused(self, extra):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**TREE, **extra}.items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            return check_layers.check(root)

    def test_allowed_includes_pass(self):
        self.assertEqual(self.refused({}), [])

    def test_refused_includes(self):
        cases = [
            # upward: logic never includes the server
            ({"core/games/bad.cpp": '#include "server/routes.h"\n'},
             ['core/games/bad.cpp: #include "server/routes.h": vorlix_games may not use vorlix_server (not in its DEPS)']),
            # a dependency's dependency is not allowed by it: the server names only games and base
            ({"server/bad.cpp": '#include "platform/files.h"\n'},
             ['server/bad.cpp: #include "platform/files.h": vorlix_server may not use vorlix_platform (not in its DEPS)']),
            # the executable uses what it links, nothing more
            ({"main.cpp": '#include "core/base/jobs.h"\n'},
             ['main.cpp: #include "core/base/jobs.h": vorlix_app may not use vorlix_base (not in its DEPS)']),
            # a backend file belongs to the library of the folder above it
            ({"platform/win32/bad.cpp": '#include "core/base/jobs.h"\n'},
             ['platform/win32/bad.cpp: #include "core/base/jobs.h": vorlix_platform may not use vorlix_base (not in its DEPS)']),
        ]
        for extra, expected in cases:
            with self.subTest(extra=extra):
                self.assertEqual(self.refused(extra), expected)

    def test_a_part_is_held_to_its_own_deps_and_its_whole_holds_it(self):
        parts = {
            "core/CMakeLists.txt": "vorlix_add_unit(vorlix_core SRCS x DEPS vorlix_platform)\n",
            "core/base/CMakeLists.txt": "vorlix_add_part(vorlix_base INTO vorlix_core\n  DEPS vorlix_platform)\n",
            "core/games/CMakeLists.txt": "vorlix_add_part(vorlix_games INTO vorlix_core DEPS vorlix_base)\n",
            "core/whole.cpp": '#include "core/games/db.h"\n',
        }
        self.assertEqual(self.refused(parts), [])
        self.assertEqual(self.refused({**parts, "core/base/bad.cpp": '#include "core/games/db.h"\n'}),
                         ['core/base/bad.cpp: #include "core/games/db.h": vorlix_base may not use vorlix_games (not in its DEPS)'])

    def test_two_libraries_in_one_folder_are_refused(self):
        with self.assertRaises(SystemExit):
            self.refused({"core/games/CMakeLists.txt": "vorlix_add_unit(a DEPS b)\nvorlix_add_unit(c DEPS d)\n"})


if __name__ == "__main__":
    unittest.main()
