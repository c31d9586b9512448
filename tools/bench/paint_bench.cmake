# Paint probe for the UI engine (driven by paint_bench.sh; prints figures, asserts nothing).
if(TARGET skinui_engine)
  add_executable(paint_bench ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp)
  target_link_libraries(paint_bench PRIVATE skinui_engine)
endif()
