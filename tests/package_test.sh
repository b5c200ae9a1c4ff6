#!/usr/bin/env bash
# Unpacks the packages a user installs the way the user's system would,
# and records and shows values with the unpacked programs; a failure
# report's location leads to its statement with the command the manual
# pages give, on the stripped programs and their debug files.
#   package_test.sh deb DIR         the Debian packages in DIR, programs run from PATH,
#                                   or another architecture's, the one whose binutils
#                                   TALLY_TOOL_PREFIX names, run by TALLY_LAUNCHER
#   package_test.sh zip BUILD_DIR   the Windows zips cpack makes, programs run by TALLY_LAUNCHER
set -uo pipefail

kind=$1
packages_dir=$(cd "$2" && pwd) || exit 1
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What the machine lacks for a part of the test: that part is skipped, and
# the test ends as skipped (exit status 77) once every other part passed.
skipped=()
cannot_locate=""

fail() {
  echo "package test ($kind): FAIL: $*" >&2
  exit 1
}

# Compares a file with the bytes printf makes of `expected_format`.
expect_bytes() {
  local what=$1 actual=$2 expected_format=$3
  # shellcheck disable=SC2059
  printf "$expected_format" >"$scratch/expected"
  cmp -s "$scratch/expected" "$actual" ||
    fail "$what: expected $(od -An -c "$scratch/expected" | tr -s ' \n' ' '), got $(od -An -c "$actual" | tr -s ' \n' ' ')"
}

# The one file that matches a pattern.
only() {
  local what=$1
  shift
  [[ $# -eq 1 && -f $1 ]] || fail "expected one $what, found: $*"
  echo "$1"
}

root=$scratch/root
case $kind in
  deb)
    # This machine's, among those of other architectures, or another's.
    tools=${TALLY_TOOL_PREFIX:-}
    if [[ -n $tools ]]; then
      arch=$(dpkg-architecture -t "${tools%-}" -qDEB_HOST_ARCH 2>/dev/null) || fail "no architecture for $tools"
    else
      arch=$(dpkg --print-architecture)
    fi
    package=$(only "tally_*_$arch.deb" "$packages_dir"/tally_*_"$arch".deb) || exit 1
    debug_package=$(only "tally-dbgsym_*_$arch.deb" "$packages_dir"/tally-dbgsym_*_"$arch".deb) || exit 1
    [[ $(dpkg-deb -f "$package" Package) == tally ]] || fail "the package is not named tally"
    version=$(dpkg-deb -f "$package" Version)
    # apt must accept the files as they are; the simulation changes nothing.
    # It takes only the architectures this machine is set up for.
    if [[ -z $tools ]]; then
      apt-get install --simulate "$package" "$debug_package" >"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log" >&2; fail "apt-get would not install $package and $debug_package"; }
    fi
    for file in "$package" "$debug_package"; do
      dpkg-deb -x "$file" "$root" || fail "dpkg-deb could not unpack $file"
    done
    for file in usr/bin/Tallywrite usr/bin/Tallyread usr/share/man/man1/Tallywrite.1.gz \
                usr/share/man/man1/Tallyread.1.gz usr/share/doc/tally/README.md.gz \
                usr/share/doc/tally/copyright; do
      [[ -f $root/$file ]] || fail "the package holds no /$file"
    done
    command -v man >/dev/null || fail "man is not installed (man-db, groff-base)"
    export LC_ALL=C.UTF-8  # no locale warnings from man to mistake for the page's
    for page in Tallywrite Tallyread; do
      [[ $(MANPATH=$root/usr/share/man man -w "$page" 2>&1) == "$root/usr/share/man/man1/$page.1.gz" ]] ||
        fail "man does not find the page $page"
      warnings=$(man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
      [[ -z $warnings ]] || fail "man page $page renders with warnings: $warnings"
    done
    export PATH=$root/usr/bin:$PATH
    [[ $(command -v Tallywrite) == "$root/usr/bin/Tallywrite" ]] || fail "Tallywrite is not found on PATH"
    write=(Tallywrite)
    read=(Tallyread)
    if [[ -n $tools ]]; then
      write=("${TALLY_LAUNCHER:?names the program that runs $arch programs}" "$root/usr/bin/Tallywrite")
      read=("$TALLY_LAUNCHER" "$root/usr/bin/Tallyread")
    fi
    # The manual's command, run where the packages' files stand at their
    # installed places over the system's own, in a mount namespace of its
    # own: addr2line finds the debug file by the program's build ID. The
    # programs are position-independent: the offset is the address.
    namespace=(unshare --mount)
    [[ $(id -u) -eq 0 ]] || namespace+=(--map-root-user)
    locate() {
      # shellcheck disable=SC2016
      "${namespace[@]}" sh -c 'mount -t overlay tally -o "lowerdir=$1/usr:/usr" /usr && "$2addr2line" -e "/usr/bin/$3" "0x$4"' \
        sh "$root" "$tools" "$1" "$2"
    }
    # A machine without mount namespaces (a container that may not make
    # one) can't run the command; that is no fault of the packages.
    # shellcheck disable=SC2016
    if ! command -v unshare >/dev/null || ! command -v mount >/dev/null; then
      cannot_locate="no unshare or no mount on this machine (util-linux, mount)"
    elif ! namespace_error=$("${namespace[@]}" sh -c 'mount -t overlay tally -o "lowerdir=$1/usr:/usr" /usr' sh "$root" 2>&1); then
      cannot_locate="no mount namespace of its own here: $namespace_error"
    fi
    ;;
  zip)
    CPACK=${CPACK:-cpack}
    "$CPACK" --config "$packages_dir/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
      { cat "$scratch/cpack.log" >&2; fail "cpack could not build the zips"; }
    package=$(only tally-*-winNN.zip "$scratch"/package/tally-*-win[0-9][0-9].zip) || exit 1
    windows=${package##*-}
    windows=${windows%.zip}
    # The tools and the default image base of the 32-bit or 64-bit programs.
    case $windows in
      win32) triple=i686-w64-mingw32 image_base=0x400000 ;;
      win64) triple=x86_64-w64-mingw32 image_base=0x140000000 ;;
      *) fail "no zip of 32-bit or 64-bit programs: $package" ;;
    esac
    debug_package=$(only "tally-*-$windows-debug.zip" "$scratch"/package/tally-*-"$windows"-debug.zip) || exit 1
    version=$(basename "$package" "-$windows.zip")
    version=${version#tally-}
    mkdir "$root" || fail "no scratch root"
    folder_name=$(basename "$package" .zip)
    folder=$root/$folder_name
    for zip in "$package" "$debug_package"; do
      contents=$("${CMAKE:-cmake}" -E tar tf "$zip" | sort | tr '\n' ' ')
      files=(LICENSE.txt README.txt Tallyread.exe Tallywrite.exe)
      [[ $zip == "$debug_package" ]] && files=(Tallyread.exe.debug Tallywrite.exe.debug)
      expected_contents=$(for file in "${files[@]}"; do printf '%s/%s ' "$folder_name" "$file"; done)
      [[ $contents == "$expected_contents" ]] || fail "$(basename "$zip") holds $contents instead of $expected_contents"
      (cd "$root" && "${CMAKE:-cmake}" -E tar xf "$zip") || fail "could not unpack $zip"
    done
    for text in README.txt LICENSE.txt; do
      [[ $(grep -c $'\r$' "$folder/$text") -eq $(wc -l <"$folder/$text") && $(tail -c 1 "$folder/$text") == "" ]] ||
        fail "$text has lines that don't end with CR LF"
    done
    for program in Tallywrite Tallyread; do
      ! "$triple-objdump" -h "$folder/$program.exe" | grep -q '\.debug_' ||
        fail "$program.exe carries its debug information"
    done
    "$source_dir/tests/windows_resources.py" "$version" "$source_dir/LICENSE" \
      "$folder/Tallywrite.exe" "$folder/Tallyread.exe" >"$scratch/resources.log" 2>&1 ||
      fail "the zip's programs don't say what they are: $(cat "$scratch/resources.log")"
    # As the note says: a console in the unpacked folder, the programs by name.
    work=$folder
    write=("${TALLY_LAUNCHER:?names the program that runs Windows programs}" Tallywrite.exe)
    read=("$TALLY_LAUNCHER" Tallyread.exe)
    # The manual's command: the report's offset from the image start plus
    # the image base.
    locate() {
      (cd "$folder" && "$triple-addr2line" -e "$1.exe.debug" "0x$(printf '%X' $((image_base + 0x$2)))")
    }
    ;;
  *) fail "unknown package kind '$kind'" ;;
esac

work=${work:-$scratch/work}
mkdir -p "$work" || fail "no working directory"
cd "$work" || fail "no working directory"

for program in Tallywrite Tallyread; do
  command=("${write[@]}")
  [[ $program == Tallyread ]] && command=("${read[@]}")
  "${command[@]}" --version </dev/null >"$scratch/version.out" 2>&1 || fail "$program --version failed"
  head -n 1 "$scratch/version.out" >"$scratch/version.line"
  expect_bytes "$program --version" "$scratch/version.line" "$program $version\r\n"
done

# Nothing to show is told apart from values shown.
rm -f mereni.txt
"${read[@]}" </dev/null >"$scratch/read.out" 2>"$scratch/read.err"
status=$?
[[ $status -eq 3 ]] || fail "Tallyread without mereni.txt exited with $status, not 3: $(cat "$scratch/read.err")"
expect_bytes "Tallyread's output without mereni.txt" "$scratch/read.out" 'Chyba otevitani\r\n'

printf '12\n-7\n100\n101\n' | "${write[@]}" >"$scratch/write.out" 2>"$scratch/write.err"
status=$?
[[ $status -eq 0 ]] || fail "Tallywrite exited with $status: $(cat "$scratch/write.err")"
expect_bytes "Tallywrite's output" "$scratch/write.out" ''
expect_bytes "mereni.txt" mereni.txt '12\r\n-7\r\n100\r\n'

"${read[@]}" </dev/null >"$scratch/read.out" 2>"$scratch/read.err"
status=$?
[[ $status -eq 0 ]] || fail "Tallyread exited with $status: $(cat "$scratch/read.err")"
expect_bytes "Tallyread's output" "$scratch/read.out" '12\r\n-7\r\n100\r\n'

# Checks that the location in the report `error_file` of `program` leads to
# the first line of `source` that holds `statement`.
expect_located() {
  local program=$1 error_file=$2 source=$3 statement=$4  # the statement's name: "// @name"
  local offset line found
  if [[ -n $cannot_locate ]]; then
    skipped+=("$program's report not located: $cannot_locate")
    return
  fi
  offset=$(sed -n 's/^Exception EInOutError in module [^ ]* at \([0-9A-F]\{8\}\)\.\r$/\1/p' "$error_file")
  [[ -n $offset ]] || fail "$program gave no failure report: $(cat "$error_file")"
  line=$(grep -n -m 1 -- "// @$statement\$" "$source_dir/$source" | cut -d: -f1)
  found=$(locate "$program" "$offset" 2>&1)
  [[ $found == "./$source:$line" || $found == "./$source:$line "* ]] ||
    fail "$program's report at $offset leads to '$found', not ./$source:$line"
}

rm -f mereni.txt
printf 'abc\n' | "${write[@]}" >/dev/null 2>"$scratch/write.err"
expect_located Tallywrite "$scratch/write.err" recorder/record.cpp read_value
# At a character device each line is written as it ends, so it fails there.
rm -f mereni.txt
if [[ -c /dev/full ]]; then
  "${read[@]}" </dev/null >/dev/full 2>"$scratch/read.err"
  expect_located Tallyread "$scratch/read.err" viewer/show.cpp show_message
else
  skipped+=("Tallyread's report on a full device: no /dev/full on this machine")
fi

if ((${#skipped[@]} > 0)); then
  for reason in "${skipped[@]}"; do echo "package test ($kind): skipped: $reason"; done
  echo "package test ($kind): the packaged programs record and show 12, -7 and 100; the rest above is skipped"
  exit 77
fi
echo "package test ($kind): the packaged programs record and show 12, -7 and 100, and their reports lead to their statements"
