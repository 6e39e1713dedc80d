// Every file the program opens is placed here: the home directory first, then
// the package directories, then the working directory. Writes always go home.
#include "util/files.h"
#include <string.h>
#include <ctype.h>
#include <limits.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

fixedstring homepath = "";
dynarray<char *> searchdirs;

// ---- platform layer: attributes, directory creation, pattern search ----

static bool platformexists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

static bool platformmkdir(const char *path) { return mkdir(path, 0777) == 0; }

// a search over "directory/*.ext" or "directory/*"; the extension matches
// without regard to case, as the file systems the data was made on do
struct dirsearch
{
    DIR *dir = nullptr;
    fixedstring suffix;

    bool start(const char *pattern)
    {
        fixedstring path;
        copyfixed(path, pattern);
        char *sep = strrchr(path, '/');
        const char *mask = sep ? sep + 1 : path;
        if(mask[0] != '*') return false;
        copyfixed(suffix, mask + 1);
        if(!strcmp(suffix, ".*")) suffix[0] = '\0';
        if(sep) *sep = '\0';
        dir = opendir(sep ? (path[0] ? path : "/") : ".");
        return dir != nullptr;
    }

    const char *next()
    {
        while(dirent *e = readdir(dir))
        {
            size_t n = strlen(e->d_name), s = strlen(suffix);
            if(n >= s && !strcasecmp(e->d_name + n - s, suffix)) return e->d_name;
        }
        return nullptr;
    }

    ~dirsearch() { if(dir) closedir(dir); }
};

// ---- home and package directories ----

static void endwithseparator(char *dir, int size)
{
    size_t n = strlen(dir);
    if(n > 0 && dir[n - 1] != '/' && n + 1 < (size_t)size) { dir[n] = '/'; dir[n + 1] = '\0'; }
}

void sethomepath(const char *dir)
{
    copyfixed(homepath, dir);
    normalisepath(homepath);
    // an empty -q stays "no home directory" rather than becoming the root
    endwithseparator(homepath, sizeof(homepath));
}

void addsearchdir(const char *dir)
{
    if(!dir[0]) return;
    char *entry = new char[sizeof(fixedstring)];
    copybounded(entry, dir, sizeof(fixedstring));
    normalisepath(entry);
    endwithseparator(entry, sizeof(fixedstring));
    searchdirs.append(entry);
}

// ---- path text ----

// removes "." components and "name/.." pairs over text[0..end of string];
// the walk never steps back, and the last component always stays
static void collapsepath(char *text)
{
    char *p = text;
    while(char *sep = strchr(p, '/'))
    {
        size_t len = sep - p;
        if(len == 1 && p[0] == '.')
        {
            memmove(p, sep + 1, strlen(sep + 1) + 1);
            continue;
        }
        const char *next = sep + 1;
        bool isparent = len == 2 && p[0] == '.' && p[1] == '.';
        if(!isparent && next[0] == '.' && next[1] == '.' && next[2] == '/')
        {
            memmove(p, next + 3, strlen(next + 3) + 1);
            continue;
        }
        p = sep + 1;
    }
}

char *normalisepath(char *text)
{
    // texture combinations join several names with '&'; each is handled in turn
    char *part = text;
    for(;;)
    {
        char *amp = strchr(part, '&');
        if(amp) *amp = '\0';
        char *from = part;
        if(*from == '<')
        {
            // the modifier prefix is left as it is, slashes and all
            char *close = strrchr(from, '>');
            if(!close) { if(amp) *amp = '&'; break; }
            from = close + 1;
        }
        for(char *p = from; *p; p++) if(*p == '\\') *p = '/';
        collapsepath(text);
        if(!amp) break;
        // collapsing may have shortened the text: close the gap up to the rest
        char *end = text + strlen(text);
        if(end < amp) memmove(end + 1, amp + 1, strlen(amp + 1) + 1);
        *end = '&';
        part = end + 1;
    }
    return text;
}

const char *normalisedpath(const char *text)
{
    static fixedstring result;
    copyfixed(result, text);
    return normalisepath(result);
}

static char *lastseparator(char *path)
{
    char *sep = strrchr(path, '/');
    return sep ? sep : strrchr(path, '\\');
}

const char *directorypart(const char *path)
{
    static fixedstring result;
    copyfixed(result, path);
    char *sep = lastseparator(result);
    if(sep) *sep = '\0';
    else result[0] = '\0';
    return result;
}

const char *joinpath(const char *dir, const char *name, const char *prefix)
{
    static fixedstring result;
    copyfixed(result, prefix ? prefix : "");
    // texture modifiers at the front of the name stay in front of the directory
    if(name[0] == '<')
    {
        const char *close = strrchr(name, '>');
        if(close)
        {
            size_t have = strlen(result), n = close + 1 - name;
            if(have + n > sizeof(result) - 1) n = sizeof(result) - 1 - have;
            memcpy(result + have, name, n);
            result[have + n] = '\0';
            name = close + 1;
        }
    }
    fixedstring rest;
    formatfixed(rest, "%s/%s", dir, name);
    appendfixed(result, rest);
    return result;
}

bool issafename(const char *name)
{
    // every '&' part, after its modifiers, must be relative
    for(const char *part = name;; )
    {
        const char *end = part + strcspn(part, "&");
        const char *start = part;
        if(*start == '<') for(const char *p = part; p < end; p++) if(*p == '>') start = p + 1;
        if(start < end && (*start == '/' || *start == '\\')) return false;
        if(end - start >= 2 && isalpha((unsigned char)start[0]) && start[1] == ':') return false;
        if(!*end) break;
        part = end + 1;
    }
    // no ".." component anywhere, whatever the separators
    for(const char *p = name; *p; )
    {
        size_t len = strcspn(p, "/\\&<>");
        if(len == 2 && p[0] == '.' && p[1] == '.') return false;
        p += len;
        if(*p) p++;
    }
    return true;
}

// ---- locating and opening ----

static bool iswritemode(const char *mode) { return mode[0] == 'w' || mode[0] == 'a'; }

bool pathexists(const char *path, const char *mode)
{
    // a file about to be written needs only its directory
    return platformexists(iswritemode(mode) ? directorypart(path) : path);
}

bool makedirectory(const char *path)
{
    fixedstring dir;
    copyfixed(dir, path);
    size_t n = strlen(dir);
    if(n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) dir[n - 1] = '\0';
    return platformmkdir(dir);
}

// creates the missing directories leading to a file, stopping at the first failure
static void makeparentdirs(char *path)
{
    for(char *sep = strchr(path[0] == '/' ? path + 1 : path, '/'); sep; sep = strchr(sep + 1, '/'))
    {
        *sep = '\0';
        bool ok = platformexists(path) || makedirectory(path);
        *sep = '/';
        if(!ok) break;
    }
}

const char *locatefile(const char *name, const char *mode)
{
    static fixedstring result;
    bool writing = iswritemode(mode);
    if(homepath[0])
    {
        formatfixed(result, "%s%s", homepath, name);
        if(pathexists(result, mode)) return result;
        if(writing)
        {
            makeparentdirs(result);
            return result;
        }
    }
    if(writing) return name;
    for(int i = 0; i < searchdirs.length; i++)
    {
        formatfixed(result, "%s%s", searchdirs[i], name);
        if(pathexists(result, mode)) return result;
    }
    return name;
}

FILE *fopenlocated(const char *name, const char *mode) { return fopen(locatefile(name, mode), mode); }

gzFile gzopenlocated(const char *name, const char *mode) { return gzopen(locatefile(name, mode), mode); }

char *readwholefile(const char *name, int *length)
{
    FILE *f = fopen(locatefile(name, "rb"), "rb");
    if(!f) return nullptr;
    fseek(f, 0, SEEK_END);
    long len = ftell(f);
    // a length that cannot carry its terminator in an int is refused as well
    if(len <= 0 || len >= INT_MAX) { fclose(f); return nullptr; }
    fseek(f, 0, SEEK_SET);
    char *buf = new char[len + 1];
    buf[len] = '\0';
    size_t got = fread(buf, 1, len, f);
    fclose(f);
    if(got != (size_t)len) { delete[] buf; return nullptr; }
    if(length) *length = (int)len;
    return buf;
}

// ---- rewriting a file whole ----

bool synctodisk(FILE *f) { return fflush(f) == 0 && fsync(fileno(f)) == 0; }

bool synctodisk(const char *path)
{
    int fd = open(path, O_RDONLY);
    if(fd < 0) return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

static bool copyfilebytes(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    if(!in) return false;
    FILE *out = fopen(to, "wb");
    bool copied = out != nullptr;
    char buf[1 << 16];
    for(size_t n; copied && (n = fread(buf, 1, sizeof(buf), in)) > 0;) copied = fwrite(buf, 1, n, out) == n;
    if(ferror(in)) copied = false;
    fclose(in);
    if(out && fclose(out) != 0) copied = false;
    if(!copied && out) remove(to);
    return copied;
}

bool duplicatefile(const char *from, const char *to)
{
    return link(from, to) == 0 || copyfilebytes(from, to);
}

int createnewfile(const char *path)
{
    // a file or link that lay there goes (a directory stays, and the open fails),
    // and a link made meanwhile is not followed
    unlink(path);
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool filereplacement::begin(const char *target, const char *mode)
{
    copyfixed(path, target);
    // a name cut to fit would rename over some other file
    if(formatfixed(temp, "%s.tmp", target) >= fixedstringsize) return false;
    int fd = createnewfile(temp);
    if(fd < 0) return false;
    file = fdopen(fd, mode);
    if(file) return true;
    close(fd);
    remove(temp);
    return false;
}

bool filereplacement::commit()
{
    if(!file) return false;
    bool written = !ferror(file) && synctodisk(file);
    if(fclose(file) != 0) written = false;
    file = nullptr;
    if(written && rename(temp, path) == 0) return true;
    remove(temp);
    return false;
}

void filereplacement::discard()
{
    if(!file) return;
    fclose(file);
    file = nullptr;
    remove(temp);
}

// the nearest directory of the path that exists, with its links resolved
static bool realdirectory(const char *path, char resolved[PATH_MAX])
{
    fixedstring dir;
    copyfixed(dir, path);
    for(;;)
    {
        if(!dir[0]) copyfixed(dir, ".");
        // a dangling link is there too, and leads nowhere we can tell
        struct stat st;
        if(lstat(dir, &st) == 0) return realpath(dir, resolved) != nullptr;
        if(!strcmp(dir, ".") || !strcmp(dir, "/")) return false;
        char *sep = lastseparator(dir);
        if(sep == dir) sep[1] = '\0';
        else if(sep) *sep = '\0';
        else dir[0] = '\0';
    }
}

bool directoryinside(const char *path, const char *top)
{
    char dir[PATH_MAX], root[PATH_MAX];
    if(!realdirectory(directorypart(path), dir) || !realdirectory(top && top[0] ? top : ".", root)) return false;
    size_t n = strlen(root);
    if(n > 0 && root[n - 1] == '/') n--;
    return !strncmp(dir, root, n) && (dir[n] == '\0' || dir[n] == '/');
}

// ---- directory listing ----

bool listdirfiles(const char *dir, const char *ext, dynarray<char *> &files)
{
    fixedstring pattern;
    formatfixed(pattern, "%s/*.%s", dir, ext ? ext : "*");
    normalisepath(pattern);
    dirsearch search;
    if(!search.start(pattern)) return false;
    size_t cut = ext ? strlen(ext) + 1 : 0;
    while(const char *found = search.next())
    {
        size_t n = strlen(found);
        files.append(dupstringn(found, n > cut ? n - cut : 0));
    }
    return true;
}

int collectfiles(const char *dir, const char *ext, dynarray<char *> &files)
{
    int searched = 0;
    if(listdirfiles(dir, ext, files)) searched++;
    fixedstring path;
    if(homepath[0])
    {
        formatfixed(path, "%s%s", homepath, dir);
        if(listdirfiles(path, ext, files)) searched++;
    }
    for(int i = 0; i < searchdirs.length; i++)
    {
        formatfixed(path, "%s%s", searchdirs[i], dir);
        if(listdirfiles(path, ext, files)) searched++;
    }
    return searched;
}

// ---- byte order ----

void fromlittleendian(void *data, int size, int count)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    unsigned char *p = (unsigned char *)data;
    for(int i = 0; i < count; i++, p += size)
        for(int a = 0, b = size - 1; a < b; a++, b--) { unsigned char t = p[a]; p[a] = p[b]; p[b] = t; }
#else
    (void)data; (void)size; (void)count;
#endif
}
