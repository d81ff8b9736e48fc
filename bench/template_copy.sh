# Sourced by the live benchmarks: the engine of a Release build installed into $work/prefix and a
# copy of the template in $work/show, built against it (Ninja) in $work/show/build. Expects
# $build, $work and $source_dir to be set.
cmake --build "$build" --target vandrel_engine vandrel_entry >/dev/null
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$source_dir/examples/template" "$work/show"
cmake -S "$work/show" -B "$work/show/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/show/build" >/dev/null
