# *IDN? round trips against the running Velgor (started when none runs), over raw socket
# and HiSLIP, each as a ratio to a bare loopback TCP round trip; median and 99th percentile
# with 1 and with 20 clients at once; the replies per client of 16 and 64 at once; and the
# idle program's CPU time over 10 s.
if(TARGET Velgor)
  qv_add_benchmark(velgor_idn_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/VelgorIdnBench.cpp
    LIBS Threads::Threads)
  add_dependencies(velgor_idn_bench Velgor)
endif()
