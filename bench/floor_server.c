/* The floor for a stdio server: answers every input line with one fixed
   reply, with nothing else in the way. */
#include <stdio.h>
#include <string.h>

int main(void) {
    static const char reply[] = "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n";
    char* line = NULL;
    size_t capacity = 0;
    while (getline(&line, &capacity, stdin) > 0) {
        fwrite(reply, 1, sizeof reply - 1, stdout);
        /* Flush only when no more input is waiting, as a real server would. */
        if (stdin->_IO_read_ptr >= stdin->_IO_read_end) fflush(stdout);
    }
    fflush(stdout);
    return 0;
}
