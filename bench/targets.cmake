# xr_add_bench(<target> <libraries>) lines, one per benchmark
xr_add_bench(bench_json xr_model)
xr_add_bench(bench_roundtrip xr_testkit xr_hostlink)
xr_add_bench(bench_dataset xr_testkit xr_hostlink)
xr_add_bench(bench_writer xr_writer)
xr_add_bench(bench_sim_roundtrip xr_hostlink)
