#!/usr/bin/env bash
# Merge data for the print benchmark and the same label for gLabels 3, so both print the
# same rows side by side.
#   bench/print/merge-peer.sh ROWS OUTDIR  ->  OUTDIR/rows-ROWS.csv and OUTDIR/peer-ROWS.glabels
# The label is 50 x 30 mm: the name as text, sn as Code 128 with its digits, url as a QR
# code. gLabels prints it with: glabels-3-batch -o peer.pdf OUTDIR/peer-ROWS.glabels
set -euo pipefail
rows=${1:?number of rows}
out=${2:?output folder}
mkdir -p "$out"
out=$(cd "$out" && pwd)
csv="$out/rows-$rows.csv"
awk -v n="$rows" 'BEGIN {
  print "name,sn,url"
  for (i = 0; i < n; i++) printf "Item %d,%d,https://example.org/p/%d\n", i, 100000 + i, i
}' >"$csv"

# 50 x 30 mm in points; object frames in points from the top left corner.
w=141.732
h=85.0394
identity='a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"'
cat >"$out/peer-$rows.glabels" <<XML
<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="User" part="50x30" size="Other" width="${w}pt" height="${h}pt" description="50 x 30 mm">
    <Label-rectangle id="0" width="${w}pt" height="${h}pt" round="0pt" x_waste="0pt" y_waste="0pt">
      <Markup-margin size="0pt"/>
      <Layout nx="1" ny="1" x0="0pt" y0="0pt" dx="${w}pt" dy="${h}pt"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="5pt" y="5pt" w="130pt" h="14pt" justify="Left" auto_shrink="False" $identity>
      <Span color="0x000000ff" font_family="DejaVu Sans" font_size="10" font_weight="Regular" font_italic="False" line_spacing="1"><Field name="name"/></Span>
    </Object-text>
    <Object-barcode x="5pt" y="22pt" w="80pt" h="40pt" backend="gnu-barcode" style="Code128" text="True" checksum="True" color="0x000000ff" field="sn" $identity/>
    <Object-barcode x="90pt" y="22pt" w="45pt" h="45pt" backend="libqrencode" style="IEC18004" text="False" checksum="True" color="0x000000ff" field="url" $identity/>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src="$csv"/>
  <Data/>
</Glabels-document>
XML
echo "$csv"
echo "$out/peer-$rows.glabels"
