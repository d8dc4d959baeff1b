#!/usr/bin/env bash
# Runs command lines with mox and with `mpirun -n P mox_mpi` for P = 1, 2, 3, each in a fresh
# folder with the same data, and compares standard output (the computation time masked),
# standard error, the exit status and every file written (a PNG picture as Pillow decodes it:
# its mode, size, text chunks and pixels).
#
#   usage: same_outputs.sh MOX MOX_MPI MOX_GEN
# Exit status 0 when every run agrees, 1 otherwise, 77 when mpirun is missing.
set -u
mox=$1
mpi=$2
gen=$3
command -v mpirun >/dev/null || { echo "mpirun is missing"; exit 77; }
# Debian's python3-pil belongs to the system's interpreter, which another python3 on the path may hide.
python=
for candidate in python3 /usr/bin/python3; do
  "$candidate" -c 'import PIL' 2>/dev/null && python=$candidate && break
done
[ -n "$python" ] || { echo "Pillow (python3-pil) is missing"; exit 77; }

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
"$gen" lorenz 400 1 > "$work/data/a.txt"
"$gen" lorenz 400 2 > "$work/data/b.txt"
paste "$work/data/a.txt" "$work/data/b.txt" > "$work/data/ab.txt"
# Long enough that every rank scans many blocks of columns, and lines cross the ranks' borders.
"$gen" lorenz 2500 3 > "$work/data/c.txt"
"$gen" lorenz 2500 4 > "$work/data/d.txt"

cases=(
  "-i a.txt -m 3 -t 2 -e 2 -r plot.txt -p l.txt -q v.txt -o r.txt"
  "-i a.txt -m 2 -t 3 -e 3 -n MAX -r plot.tif -f TIF"
  "-i a.txt -m 3 -e 4 -n MIN -c -p l.txt -q v.txt -w 4"
  "-i a.txt -m 3 -t 2 -n OP -r plot.txt -o r.txt"
  "-i a.txt -j b.txt -m 2 -e 3 -o r.txt -r plot.txt"
  "-i a.txt -j b.txt -J -m 2 -e 4 -o r.txt"
  "-i a.txt -m 2 -e -1 -r plot.txt"
  "-i ab.txt -m 2 -e 5 -o r.txt"
  "-i a.txt -m 3 -t 2 -e 2 --window 50 --step 20 -o r.txt"
  "-i a.txt -j b.txt -J -e 3 --window 60 --zscore"
  "-s -i a.txt -j b.txt -m 2 -e 3 -n MIN --window 120 --step 7 -o r.txt"
  "-i a.txt -m 3 --rr 0.05 -o r.txt --profile p.txt"
  "-i a.txt -m 2 --rr 0.1 --window 80 --step 30 -o r.txt"
  "-i a.txt --window 0"
  "-i a.txt --window 500"
  "-i missing.txt"
  "-i c.txt -m 3 -t 5 -e 1.5 -r plot.txt -p l.txt -q v.txt -o r.txt --profile p.txt"
  "-i c.txt -m 2 -t 3 -e 2 -n MAX -c -p l.txt -q v.txt -o r.txt -w 10"
  "-i c.txt -j d.txt -m 2 -e 3 -n MIN -r plot.txt -o r.txt"
  "-i c.txt -j d.txt -J -m 3 -e 4 -o r.txt --profile p.txt"
  "-i c.txt -m 4 -t 2 -n OP -p l.txt -o r.txt"
  "-i c.txt -m 2 -e -1 -q v.txt -o r.txt"
  "-i c.txt -m 3 -t 5 --rr 0.02 -o r.txt"
  "-i c.txt --embedding --ami ami.txt --fnn fnn.txt --max-dim 6"
  "-i c.txt -j d.txt --auto-embedding --max-dim 5 --rr 0.03 -o r.txt --fnn fnn.txt"
  "-i a.txt -m 3 -t 2 -e 2 --surrogates 7 --surrogates-file s.txt --surrogate-data d.txt"
  "-i a.txt -j b.txt -m 2 --rr 0.05 --surrogates 5 --null aaft --seed 9 -o r.txt --surrogates-file s.txt"
  "-i c.txt -m 3 -t 5 -e 1.5 -w 3 --png p.png -r plot.txt"
  "-i c.txt -j d.txt -J -m 2 -e 3 -n MAX --png p.png --png-size 100 -o r.txt"
  "-i c.txt -m 2 -e -1 -w 5 --png p.png --png-size 77"
  "-i a.txt -j b.txt -e -1 --png p.png"
  "-i c.txt -m 2 --rr 0.05 --png p.png --png-size 2490"
)

failures=0
run_in() {  # folder, then the command
  local folder=$1
  shift
  rm -rf "$folder"
  cp -r "$work/data" "$folder"
  (cd "$folder" && "$@" > stdout 2> stderr; echo $? > status)
  sed -i 's/Computation time: .*/Computation time: T/' "$folder/stdout"
  # mpirun's own notice of a process that ended with a non-zero status comes after ours.
  sed -i '/^-----*$/,$d' "$folder/stderr"
  # A TIFF image ends with the 20 bytes of the time it was written.
  for image in "$folder"/*.tif; do
    [ -f "$image" ] && head -c -20 "$image" > "$image.cut" && mv "$image.cut" "$image"
  done
  for image in "$folder"/*.png; do
    [ -f "$image" ] && "$python" -c '
import hashlib, sys
from PIL import Image
image = Image.open(sys.argv[1])
image.load()
print(image.mode, image.size, sorted(image.text.items()), hashlib.sha256(image.tobytes()).hexdigest())
' "$image" > "$image.decoded" && rm "$image"
  done
}
for c in "${cases[@]}"; do
  run_in "$work/mox" "$mox" $c
  for ranks in 1 2 3; do
    run_in "$work/mpi" mpirun --allow-run-as-root --oversubscribe -n "$ranks" "$mpi" $c
    if ! diff -r "$work/mox" "$work/mpi" > "$work/diff"; then
      echo "differs on $ranks ranks: $c"
      head -n 20 "$work/diff"
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ] && echo "${#cases[@]} command lines, the same on 1, 2 and 3 ranks" && exit 0
exit 1
