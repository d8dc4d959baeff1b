# Sourced by the tests of a failing rank (usage: SCRIPT MOX_MPI MOX_GEN): sets mpi and gen,
# leaves with status 77 where mpirun is missing, and works in a temporary folder removed at
# the end.
set -u
mpi=$1
gen=$2
command -v mpirun >/dev/null || { echo "mpirun is missing"; exit 77; }

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
