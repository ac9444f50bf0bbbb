# Where the benchmarks' inputs are, sourced by bench/prepare-data.sh and the run scripts after
# they have set `root` and `build`: the data folder, the corpus and the window's two files.
# Making the inputs is prepare-data.sh's business; timing them the run scripts'.
export LC_ALL=C
data=$build/bench-data
megabytes=100
size=$((megabytes * 1024 * 1024))
corpus=$data/corpus-$megabytes
big=$data/window-$megabytes.src
small=$data/window-100k.src
# The 1 GB section: the same corpus and window file repeated to ten times their size and more.
large_megabytes=1024
large_size=$((large_megabytes * 1024 * 1024))
large_corpus=$data/corpus-$large_megabytes
large_window=$data/window-$large_megabytes.src
