// A small HTTP master server in a process of its own, listening on port 80 of
// a loopback address: it answers register.do and retrieve.do with the bodies
// it was given and hands every request it read back to the test through a
// pipe. The child only makes system calls on memory it inherited.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace nettest
{
    struct fakemaster
    {
        pid_t pid = -1;
        int requestpipe = -1;
        std::string registerbody = "registered\n", listbody;
        std::string header = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

        static void sendall(int fd, const char *data, size_t n)
        {
            while(n > 0)
            {
                ssize_t sent = send(fd, data, n, MSG_NOSIGNAL);
                if(sent <= 0) return;
                data += sent;
                n -= (size_t)sent;
            }
        }

        // the request ends at its empty line
        static bool complete(const char *data, size_t n)
        {
            for(size_t i = 0; i + 1 < n; i++)
            {
                if(data[i] == '\n' && data[i + 1] == '\n') return true;
                if(i + 3 < n && !memcmp(&data[i], "\r\n\r\n", 4)) return true;
            }
            return false;
        }

        [[noreturn]] void serve(int listener, int out)
        {
            alarm(120); // never outlives a forgotten test
            static char request[8192];
            for(;;)
            {
                int conn = accept(listener, nullptr, nullptr);
                if(conn < 0) _exit(0);
                size_t n = 0;
                while(n < sizeof(request) && !complete(request, n))
                {
                    ssize_t got = recv(conn, request + n, sizeof(request) - n, 0);
                    if(got <= 0) break;
                    n += (size_t)got;
                }
                unsigned int length = (unsigned int)n;
                if(write(out, &length, sizeof(length)) < 0 || write(out, request, n) < 0) _exit(0);
                const std::string &body = memmem(request, n, "retrieve.do", 11) ? listbody : registerbody;
                sendall(conn, header.data(), header.size());
                sendall(conn, body.data(), body.size());
                close(conn);
            }
        }

        // false when the address cannot be bound
        bool start(const char *ip)
        {
            int listener = socket(AF_INET, SOCK_STREAM, 0);
            int on = 1;
            setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_in addr;
            memset(&addr, 0, sizeof(addr));
            addr.sin_family = AF_INET;
            addr.sin_port = htons(80);
            inet_pton(AF_INET, ip, &addr.sin_addr);
            if(bind(listener, (sockaddr *)&addr, sizeof(addr)) < 0 || listen(listener, 16) < 0)
            {
                close(listener);
                return false;
            }
            int fds[2];
            if(pipe(fds) < 0) return false;
            pid = fork();
            if(pid == 0)
            {
                close(fds[0]);
                serve(listener, fds[1]);
            }
            close(listener);
            close(fds[1]);
            requestpipe = fds[0];
            return pid > 0;
        }

        // the next request the master read, or "" when none came in time
        std::string nextrequest(int waitms = 10000)
        {
            unsigned int length = 0;
            if(!readfull(&length, sizeof(length), waitms)) return "";
            std::string text(length, '\0');
            if(length && !readfull(&text[0], length, waitms)) return "";
            return text;
        }

        bool readfull(void *data, size_t n, int waitms)
        {
            char *p = (char *)data;
            while(n > 0)
            {
                pollfd pfd = { requestpipe, POLLIN, 0 };
                if(poll(&pfd, 1, waitms) <= 0) return false;
                ssize_t got = read(requestpipe, p, n);
                if(got <= 0) return false;
                p += got;
                n -= (size_t)got;
            }
            return true;
        }

        void stop()
        {
            if(pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
            if(requestpipe >= 0) close(requestpipe);
            pid = -1;
            requestpipe = -1;
        }
        ~fakemaster() { stop(); }
    };
}
