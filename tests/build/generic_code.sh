#!/bin/sh
# The instructions of the wide kernels stay in them: in the programs as built (at any
# optimisation), only the functions of the kernel files compiled for AVX2 and AVX-512 and the
# functions of the scan marked MOX_WIDE_TARGET or MOX_COMPRESS_TARGET (its wide and
# compressing column loops, with all they call merged in) use AVX, AVX-512, BMI or POPCNT
# instructions, so the portable kernel
# and every generic function still run on any x86-64 processor.  The check reads the
# disassembly: the kernels' functions are the local symbols listed after their source files'
# names in the symbol table, the marked ones are found by their names in the sources.
#   generic_code.sh SOURCE_DIR PROGRAM...
set -eu
[ "$(uname -m)" = x86_64 ] || exit 77
command -v objdump >/dev/null && command -v readelf >/dev/null || exit 77
source=$1
shift
marked=$(grep -rhE 'MOX_(WIDE|COMPRESS)_TARGET' "$source/src" | grep -v '#define' |
  sed -n 's/^[^(]*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\)\(<[^(]*>\)\{0,1\}(.*/\1/p' | sort -u | paste -sd '|' -)
kernels=$(mktemp)
trap 'rm -f "$kernels"' EXIT
status=0
for program in "$@"; do
  readelf -sW "$program" | awk '
    $4 == "FILE" { file = $8; next }
    $4 == "FUNC" && $5 == "LOCAL" && file ~ /^(avx2|avx512)\.cpp$/ { sub(/^0+/, "", $2); print $2 "\t" file }
  ' > "$kernels"
  objdump -d -C --no-show-raw-insn -w "$program" | awk -F'\t' -v program="$program" -v marked="$marked" '
    FILENAME != "-" { kernel[$1] = $2; next }
    /^[0-9a-f]+ <.*>:$/ {
      address = $0; sub(/ .*/, "", address); sub(/^0+/, "", address)
      name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
      functions++; reported = 0
      next
    }
    name != "" && NF >= 2 {
      split($2, word, " ")
      if (word[1] !~ /^v/ && word[1] !~ /^(popcnt|lzcnt|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx)$/ &&
          $2 !~ /%[yz]mm|%k[0-7]/) next
      if (address in kernel) { wide[kernel[address]]++; next }
      if (marked != "" && name ~ ("(^|[ :])(" marked ")[<(]")) next
      if (!reported) print program ": generic function uses " word[1] ": " name
      reported = 1; bad++
    }
    END {
      if (functions < 100) { print program ": no disassembly read"; exit 1 }
      if (!wide["avx2.cpp"] || !wide["avx512.cpp"]) {
        print program ": the functions of the wide kernels are not found by their source files"
        exit 1
      }
      exit bad > 0
    }
  ' "$kernels" - || status=1
done
exit $status
