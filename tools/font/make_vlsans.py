#!/usr/bin/python3
"""Builds the PDF writer's embedded font from Liberation Sans (Debian fonts-liberation2).

The font is cut down to the characters of Windows-1251 and re-encoded so that a PDF viewer
finds every glyph by its one-byte code, which is how the writer shows text: a (3,0) cmap at
0xF000 + code and a (1,0) cmap at code, nothing else. A modified font must not keep the
Reserved Font Names, so it is called VLSans.

Writes foundation/pdf/font/vlsansfont.cpp (the zlib-compressed font program, the 256 advance
widths in thousandths of an em and the code-to-Unicode map, all taken from this one font) and
foundation/pdf/font/LICENSE-VLSans.txt. Run with the system Python that has fontTools:

    /usr/bin/python3 tools/font/make_vlsans.py [path/to/LiberationSans-Regular.ttf]
"""
import io
import os
import sys
import zlib

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

SOURCE = '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf'
COPYRIGHT = '/usr/share/doc/fonts-liberation2/copyright'
NAME = 'VLSans'
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
OUT_DIR = os.path.join(ROOT, 'foundation', 'pdf', 'font')

# Characters the program's texts need; the generator refuses a font that lacks one.
REQUIRED = [0x00B0, 0x00B1, 0x00AB, 0x00BB, 0x2116, 0x0401, 0x0451] + \
    list(range(0x20, 0x7F)) + list(range(0x0410, 0x0450))


def code_to_unicode(code):
    """Windows-1251; control codes stand for themselves, the one unassigned code is U+FFFD."""
    if code < 0x20 or code == 0x7F:
        return code
    try:
        return ord(bytes([code]).decode('cp1251'))
    except UnicodeDecodeError:
        return 0xFFFD


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    font = TTFont(source, recalcTimestamp=False)
    best = font.getBestCmap()
    unicodes = [code_to_unicode(c) for c in range(256)]
    for u in REQUIRED:
        if u not in best:
            sys.exit('the font has no glyph for U+%04X' % u)

    opts = subset.Options()
    opts.layout_features = []
    opts.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'kern', 'FFTM', 'DSIG']
    opts.name_IDs = ['*']
    opts.name_languages = ['*']
    opts.name_legacy = True
    opts.notdef_outline = True
    opts.glyph_names = False
    opts.hinting = True
    opts.recalc_timestamp = False
    subsetter = subset.Subsetter(opts)
    subsetter.populate(unicodes=[u for u in unicodes if u in best])
    subsetter.subset(font)

    glyph = ['.notdef'] * 256
    for code, u in enumerate(unicodes):
        if u in best:
            glyph[code] = best[u]

    symbol = CmapSubtable.newSubtable(4)
    symbol.platformID, symbol.platEncID, symbol.language = 3, 0, 0
    symbol.cmap = {0xF000 + c: g for c, g in enumerate(glyph) if g != '.notdef'}
    mac = CmapSubtable.newSubtable(0)
    mac.platformID, mac.platEncID, mac.language = 1, 0, 0
    mac.cmap = {c: g for c, g in enumerate(glyph)}
    font['cmap'].tables = [mac, symbol]

    os2 = font['OS/2']
    os2.usFirstCharIndex = min(symbol.cmap)
    os2.usLastCharIndex = max(symbol.cmap)
    os2.ulCodePageRange1 = 1 << 31  # symbol character set
    os2.ulCodePageRange2 = 0

    version = ''
    for rec in font['name'].names:
        if rec.nameID == 5:
            version = rec.toUnicode()
    for rec in list(font['name'].names):
        text = rec.toUnicode()
        if rec.nameID == 7:
            font['name'].removeNames(nameID=7)
            continue
        if rec.nameID in (1, 4, 16):
            text = NAME
        elif rec.nameID == 3:
            # The unique identifier is a font name too: the reserved name stays out of it.
            text = NAME + ' Regular; ' + version
        elif rec.nameID == 6:
            text = NAME
        elif rec.nameID == 10:
            text = ('Modified version of Liberation Sans ' + version + ' for VL Station: '
                    'Windows-1251 subset with one-byte symbol cmaps. ' + text)
        rec.string = text

    order = {g: i for i, g in enumerate(font.getGlyphOrder())}
    data = io.BytesIO()
    font.save(data)
    raw = data.getvalue()

    # Re-read the result: widths come from the font as embedded.
    check = TTFont(io.BytesIO(raw))
    upem = check['head'].unitsPerEm
    cmap30 = check['cmap'].getcmap(3, 0).cmap
    cmap10 = check['cmap'].getcmap(1, 0).cmap
    hmtx = check['hmtx']
    ids = check.getGlyphOrder()
    widths = []
    for code in range(256):
        g = cmap30.get(0xF000 + code, ids[0])
        if g != ids[order[glyph[code]]] or cmap10.get(code, ids[0]) != g:
            sys.exit('cmap check failed for code %d' % code)
        advance = hmtx[g][0]
        widths.append((advance * 1000 + upem // 2) // upem)

    packed = zlib.compress(raw, 9)
    write_cpp(packed, len(raw), widths, unicodes, os.path.basename(source), version)
    write_licence(version)
    print('%s: %d bytes, %d compressed, %d glyphs' %
          (NAME, len(raw), len(packed), len(check.getGlyphOrder())))


def write_cpp(packed, raw_length, widths, unicodes, source_name, version):
    out = []
    out.append('// Generated by tools/font/make_vlsans.py from %s (Liberation Sans %s);'
               ' do not edit.' % (source_name, version))
    out.append('// Font licence: LICENSE-VLSans.txt beside this file (SIL Open Font License 1.1).')
    out.append('#include "foundation/pdf/font/vlsansfont.h"')
    out.append('')
    out.append('namespace DynamicPdf {')
    out.append('namespace VLSans {')
    out.append('')
    out.append('const std::uint32_t programLength = %d;' % len(packed))
    out.append('const std::uint32_t programRawLength = %d;' % raw_length)
    out.append('')
    out.append('const unsigned char program[%d] = {' % len(packed))
    for i in range(0, len(packed), 16):
        out.append('    ' + ', '.join('0x%02x' % b for b in packed[i:i + 16]) + ',')
    out.append('};')
    out.append('')
    out.append('const std::uint16_t widths[256] = {')
    for i in range(0, 256, 16):
        out.append('    ' + ', '.join('%d' % w for w in widths[i:i + 16]) + ',')
    out.append('};')
    out.append('')
    out.append('const std::uint16_t unicodes[256] = {')
    for i in range(0, 256, 8):
        out.append('    ' + ', '.join('0x%04X' % u for u in unicodes[i:i + 8]) + ',')
    out.append('};')
    out.append('')
    out.append('} // namespace VLSans')
    out.append('} // namespace DynamicPdf')
    with open(os.path.join(OUT_DIR, 'vlsansfont.cpp'), 'w') as f:
        f.write('\n'.join(out) + '\n')


def write_licence(version):
    with open(COPYRIGHT) as f:
        lines = f.read().split('\n')
    # The first stanza covers the fonts; the later ones cover Debian's packaging files.
    end = next(i for i, l in enumerate(lines) if l.startswith('Files: debian/'))
    upstream = '\n'.join(lines[:end]).rstrip() + '\n'
    head = ('VLSans, the font embedded in the PDF documents of VL Station, is a modified\n'
            'version of Liberation Sans ' + version + ' (Regular) as shipped in Debian\'s\n'
            'fonts-liberation2 package: cut down to the Windows-1251 characters, its\n'
            'character maps replaced and its names changed. It is licensed, as the original,\n'
            'under the SIL Open Font License 1.1, whose text follows with the original\n'
            'copyright notices (from /usr/share/doc/fonts-liberation2/copyright).\n\n')
    with open(os.path.join(OUT_DIR, 'LICENSE-VLSans.txt'), 'w') as f:
        f.write(head + upstream)


if __name__ == '__main__':
    main()
