# The chat: a frame of a view board (8 fading lines) and a log board (20) over a full history of
# flagged lines against the same text and flag instances drawn from a plain loop; a line appended into
# the full history with both boards against a pooled text instance pushed on a deque; a line appended
# to a 300-line whisper window against one multi-line text laid out. On the null GL driver;
# chat_bench_mesa keeps the Mesa figures beside it. The text input and the messenger (ime_bench): a
# typed character's way to the focused script window against the script method called from C++, and
# the replay of 200 guild members against a plain loop of the handler's calls.
nerim_bench_null_gl(chat_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chat_bench.cpp ${NERIM_BENCH_GRAPHICS} ${NERIM_BENCH_ALLOCATIONS}
  DEPS nerim::game nerim::test_writers nerim::test_support nerim::test_upcalls
  REAL_GL chat_bench_mesa)
nerim_bench(ime_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ime_bench.cpp DEPS nerim::game nerim::test_upcalls)
