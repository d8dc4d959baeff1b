# Sourced by the tests of a failing rank (usage: SCRIPT MOX_MPI MOX_GEN): sets mpi and gen,
# leaves with status 77 where mpirun is missing, and works in a temporary folder removed at
# the end.
set -u
mpi=$1
gen=$2
command -v mpirun >/dev/null || { echo "mpirun is missing"; exit 77; }

# The ranks talk over loopback TCP and fetch the job's data from mpirun by message. The
# shared-memory transport and data store map segments whose size depends on how many ranks
# share the host, so a rank started under an address-space limit would start or not by chance.
export OMPI_MCA_btl=self,tcp OMPI_MCA_btl_tcp_if_include=lo PMIX_MCA_gds=hash

work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
