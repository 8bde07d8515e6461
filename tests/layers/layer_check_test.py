#!/usr/bin/env python3
"""The layer check on small trees: each case is a tree that breaks the
layers in one way, and the one message the check must give for it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layer_check  # noqa: E402

# Files every case starts from; none of them climbs.
BASE = {
    'src/platform/platform.h': '',
    'src/app/resource.h': '',
    'src/app/sensor_adjust_dlg.h': '#include "ui/framework.h"\n',
    'src/ui/framework.h': '#include "platform/platform.h"\n',
    'hostport/sim/sim_session.h': '',
    'hostport/sim_win32/library.cpp': '#include "sim_session.h"\n',
}


def tree(root, files):
    for rel, text in {**BASE, **files}.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


class LayerCheck(unittest.TestCase):
    def test_includes(self):
        cases = [
            ('adjust includes the application',
             {'src/adjust/run.cpp': '#include "platform/platform.h"\n  #  include "app/resource.h"\n'},
             ['src/adjust/run.cpp:2: adjust may not include src/app/resource.h']),
            ('diag may have the string table but not a dialog',
             {'src/diag/report.cpp': '#include "app/resource.h"\n#include "app/sensor_adjust_dlg.h"\n'},
             ['src/diag/report.cpp:2: diag may not include src/app/sensor_adjust_dlg.h']),
            ('ui reaches the link',
             {'src/ui/win32/main.cpp': '#include "link/library_search.h"\n',
              'src/link/library_search.h': ''},
             ['src/ui/win32/main.cpp:1: ui may not include src/link/library_search.h']),
            ('a bare name found in another library',
             {'hostport/libusb/exports.cpp': '#include "sim_session.h"\n'},
             ['hostport/libusb/exports.cpp:1: hostport/libusb may not include hostport/sim/sim_session.h']),
            ('a header that is nowhere',
             {'sim/model.cpp': '#include "sim/gone.h"\n'},
             ['sim/model.cpp:1: "sim/gone.h" is no file of the tree']),
            ('a folder the table does not know',
             {'src/extra/thing.cpp': ''},
             ['src/extra/thing.cpp: in no folder of the layer table']),
            ('allowed uses, a generated header, a comment and angle brackets',
             {'src/diag/ok.cpp': '#include "app/resource.h"\n#include "rx_version.h"\n'
                                 '// #include "app/sensor_adjust_dlg.h"\n#include <app/sensor_adjust_dlg.h>\n',
              'src/ui/qt/backend.cpp': '#include "ui/framework.h"\n'},
             []),
        ]
        for name, files, expected in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                tree(root, files)
                got = [p.split(' (')[0] for p in layer_check.check(root)]
                self.assertEqual(got, expected)

    def test_document_must_show_the_same_table(self):
        rows = ''.join(f'| `{f}/` | {", ".join(f"`{u}`" for u in uses)} | x |\n'
                       for f, uses in layer_check.ALLOWED.items())
        with tempfile.TemporaryDirectory() as root:
            doc = os.path.join(root, 'architecture.md')
            with open(doc, 'w', encoding='utf-8') as f:
                f.write('| folder | may use | what |\n|---|---|---|\n' + rows)
            self.assertEqual(layer_check.check_doc(doc), [])
            with open(doc, 'w', encoding='utf-8') as f:
                f.write(rows.replace('| `adjust/` | `platform`, `link`, `protocol` |',
                                     '| `adjust/` | `platform`, `link`, `protocol`, `app/` |')
                        .replace('| `sim/` |', '| `simulator/` |'))
            self.assertEqual(layer_check.check_doc(doc), [
                f'{doc}: adjust may use app, link, platform, protocol there, link, platform, protocol in the check',
                f'{doc}: no row for sim',
                f'{doc}: row for simulator, which the check does not know',
            ])
        self.assertEqual(layer_check.check_doc('/nonexistent/architecture.md'),
                         ['/nonexistent/architecture.md: missing; it shows the table of allowed uses'])


if __name__ == '__main__':
    unittest.main()
