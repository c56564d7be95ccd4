# Sourced by the build scripts: how many compiles run at once. One per core, but no more than
# one per 2 GB of memory: a compile of one of the framework's larger modules takes up to about
# 2 GB (more under the sanitizers), and more of them than the memory holds end in the kernel
# stopping a compiler. YSMER_JOBS overrides it.
ysmer_build_jobs() {
    local cores memory_jobs
    cores="$(nproc)"
    memory_jobs="$(awk '/^MemTotal:/ { print int($2 / 2097152) }' /proc/meminfo 2> /dev/null || true)"
    [[ "$memory_jobs" =~ ^[0-9]+$ ]] && ((memory_jobs >= 1)) || memory_jobs=1
    echo $((cores < memory_jobs ? cores : memory_jobs))
}
