// A floor for large answers: an HTTP/1.1 server on loopback that answers every request with the
// same JSON body of a given size, straight from memory, one thread per connection. What the vault
// service needs beyond this for an answer of the same size is its own work; this much is the cost
// of moving the bytes through the kernel and through wrk on the same machine.
// Usage: static_answer BODY_BYTES   (prints "listening on port N", serves until killed)
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static char *answer;
static size_t answer_size;

static int write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    // A client that hangs up mid-answer (wrk at the end of a run) must not kill the server.
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

static void *serve(void *arg) {
  int fd = (int)(intptr_t)arg;
  char buffer[16384];
  size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n <= 0) break;
    have += (size_t)n;
    // Requests without a body (wrk's GETs): each blank line ends one.
    char *end;
    while ((end = memmem(buffer, have, "\r\n\r\n", 4)) != NULL) {
      size_t used = (size_t)(end + 4 - buffer);
      if (write_all(fd, answer, answer_size) != 0) goto done;
      memmove(buffer, buffer + used, have - used);
      have -= used;
    }
    if (have == sizeof buffer) break;
  }
done:
  close(fd);
  return NULL;
}

int main(int argc, char **argv) {
  size_t body_size = argc > 1 ? strtoul(argv[1], NULL, 10) : 1000000;
  if (body_size < 16) body_size = 16;
  char header[256];
  int header_size = snprintf(header, sizeof header,
                             "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                             "Content-Length: %zu\r\n\r\n",
                             body_size);
  answer_size = (size_t)header_size + body_size;
  answer = malloc(answer_size);
  if (!answer) return 1;
  memcpy(answer, header, (size_t)header_size);
  char *body = answer + header_size;
  memset(body, 'A', body_size);
  memcpy(body, "{\"data\":\"", 9);
  memcpy(body + body_size - 2, "\"}", 2);

  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = 0};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof address) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
    perror("static_answer");
    return 1;
  }
  printf("listening on port %d\n", ntohs(address.sin_port));
  fflush(stdout);
  for (;;) {
    int fd = accept(listener, NULL, NULL);
    if (fd < 0) continue;
    pthread_t thread;
    if (pthread_create(&thread, NULL, serve, (void *)(intptr_t)fd) != 0) {
      close(fd);
      continue;
    }
    pthread_detach(thread);
  }
}
