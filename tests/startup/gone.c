/* The library that the unloadable libsnappy.so.1 of the start-up test needs; it is never in the
   loader's search, so that stub cannot be opened, as if Snappy were absent. */
int blockbench_gone(void) { return 0; }
