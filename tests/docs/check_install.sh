#!/bin/sh
# Tries the install rules: `cmake --install` with a prefix, staged under DESTDIR, must put
# both programs and both manual pages in place, working, and, when the build made it, the
# Python package moxrqa (both compiled cores) where PYTHON looks under a prefix such as /usr/local; `make uninstall` with
# the same PREFIX and DESTDIR must take every file away again.
#
#   usage: check_install.sh SOURCE_DIR BUILD_DIR [PYTHON]
# Exit status 0 when all holds, 1 otherwise.
set -u
source=$1
build=$2
python=${3:-}
prefix=/opt/mox

stage=$(mktemp -d) || exit 1
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1 ||
    { cat "$stage.log"; rm -f "$stage.log"; exit 1; }
rm -f "$stage.log"
root=$stage$prefix
for program in mox mox_x86_64i; do
    [ -x "$root/bin/$program" ] || { fail "$prefix/bin/$program is not installed"; continue; }
    version=$("$root/bin/$program" -V | head -n 1)
    [ "$version" = "Vantor, version 1.13z (2006/03/09 12:00:00)" ] ||
        fail "the installed $program says: $version"
done
for page in mox mox_x86_64i; do
    [ -f "$root/share/man/man1/$page.1" ] || fail "$prefix/share/man/man1/$page.1 is not installed"
done
# The second page only points to the first: man must find it and show the first.
if command -v man >/dev/null; then
    MANPAGER=cat MANWIDTH=80 man -M "$root/share/man" mox_x86_64i 2>&1 | grep -Eq 'mox, +mox_x86_64i +- +recurrence' ||
        fail "man -M $prefix/share/man mox_x86_64i does not show the manual page"
fi

if [ -n "$python" ]; then
    package=$(ls -d "$root"/lib/python3*/dist-packages/moxrqa 2>/dev/null)
    if [ -z "$package" ]; then
        fail "the Python package moxrqa is not installed"
    else
        folder=$(dirname "$package")
        for module in moxrqa moxrqa.x86_64i; do
            PYTHONPATH=$folder "$python" -c "import $module; assert $module.rqa([1, 2, 3, 1, 2, 3], e=0.5).N == 6" ||
                fail "the installed Python package $module does not work"
        done
        [ -f "$package/py.typed" ] || fail "the installed package has no py.typed"
        "$python" -c "import sys; sys.exit('/usr/local${folder#"$root"}' not in sys.path)" ||
            fail "$python does not look in /usr/local${folder#"$root"}"
    fi
fi

make -s -C "$source" uninstall PREFIX="$prefix" DESTDIR="$stage" || fail "make uninstall failed"
left=$(find "$stage" ! -type d)
[ -z "$left" ] || fail "make uninstall left: $left"

[ $failures -eq 0 ] && echo "install and uninstall under DESTDIR and PREFIX: fine" && exit 0
exit 1
