# Fetching Debian source packages with apt-get source, without touching the system's apt: a
# sources list of our own (the machine's enabled Debian sources, as source entries), with package
# lists and caches in a folder of the caller's. Sourced by the scripts that need a source
# package; they call debian_source_setup FOLDER, then debian_source_fetch PACKAGE inside the
# folder they unpack into, each through step, which logs into their $log. apt-get source unpacks with dpkg-source (Debian's dpkg-dev).

# Runs a step with its output appended to the caller's $log; on failure shows the log's end and
# stops the script.
step() {
    local title="$1"
    shift
    echo "   $title"
    if ! "$@" >> "$log" 2>&1; then
        tail -n 40 "$log"
        echo "   failed: $title (whole log: $log)"
        exit 1
    fi
}

# Writes the sources list and sets apt_own, the options that point apt at the folder.
debian_source_setup() {
    local folder="$1" f
    local sources="$folder/sources.list.d"
    mkdir -p "$folder/lists/partial" "$folder/cache/archives/partial" "$sources"
    rm -f "$sources"/*
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        grep -q 'debian' "$f" || continue
        case "$f" in
        *.sources) sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$sources/$(basename "$f")" ;;
        *) sed -nE 's/^deb (.*)$/deb-src \1/p' "$f" > "$sources/$(basename "$f")" ;;
        esac
    done
    apt_own=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$sources"
        -o "Dir::State::Lists=$folder/lists" -o "Dir::Cache=$folder/cache"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
}

debian_source_update() {
    apt-get "${apt_own[@]}" update -q
}

# The newest version of PACKAGE whose files the mirror still holds (a security update's list may
# name a newer one than its pool serves), unpacked into the current folder.
debian_source_fetch() {
    local package="$1" version
    for version in $(apt-cache "${apt_own[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -V -r -u); do
        if apt-get "${apt_own[@]}" source -q "$package=$version"; then
            return 0
        fi
        rm -rf "$package"-* ./"$package"_*
    done
    return 1
}
