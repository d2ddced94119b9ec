// Where a redirect leads: the Location resolved against the URL asked for,
// in every form a server writes it, and the redirects that are not
// followed (another scheme, https to http, a POST other than 307/308 or to
// another host).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscript/uninstall/http/http.h"

namespace
{

struct RedirectCase {
    const char *from, *location;
    int post, status;
    const char *to; // null: not followed
};

TEST(HttpResolveRedirect, TheLocationAgainstTheUrlAskedFor)
{
    const char *base = "http://old.example:8080/tidemark/notes/version.txt?v=1";
    const RedirectCase cases[] = {
        {base, "https://new.example/v.txt", 0, 301, "https://new.example/v.txt"},
        {base, "HTTP://New.Example:81/v.txt", 0, 302, "HTTP://New.Example:81/v.txt"},
        {base, "//cdn.example/x/setup.exe", 0, 302, "http://cdn.example/x/setup.exe"},
        {base, "/moved/version.txt", 0, 301, "http://old.example:8080/moved/version.txt"},
        {base, "other.txt", 0, 302, "http://old.example:8080/tidemark/notes/other.txt"},
        {base, "../v2/version.txt?x=2", 0, 307, "http://old.example:8080/tidemark/v2/version.txt?x=2"},
        {base, "./a/../../../../b.txt", 0, 303, "http://old.example:8080/b.txt"},
        {base, "?v=2", 0, 302, "http://old.example:8080/tidemark/notes/version.txt?v=2"},
        {base, "#top", 0, 302, "http://old.example:8080/tidemark/notes/version.txt?v=1"},
        {base, "/a/./b/../c.txt#frag", 0, 308, "http://old.example:8080/a/c.txt"},
        {"http://h.example", "v.txt", 0, 302, "http://h.example/v.txt"},
        {"https://h.example/a/b", "/c", 0, 301, "https://h.example/c"},
        {"https://h.example/a/b", "https://h2.example/c", 0, 301, "https://h2.example/c"},
        // Schemes the client does not speak, and the step down from https.
        {base, "file:///C:/Windows/notepad.exe", 0, 302, nullptr},
        {base, "ftp://files.example/setup.exe", 0, 302, nullptr},
        {base, "mailto:maker@example.test", 0, 302, nullptr},
        {base, "javascript:alert(1)", 0, 302, nullptr},
        {"https://h.example/a", "http://h.example/a", 0, 301, nullptr},
        {"https://h.example/a", "//h.example:80/a", 0, 301, "https://h.example:80/a"},
        // A POST: 307 and 308 only, to the same scheme, host and port.
        {base, "/post2", 1, 307, "http://old.example:8080/post2"},
        {base, "http://OLD.example:8080/post2", 1, 308, "http://OLD.example:8080/post2"},
        {base, "/post2", 1, 301, nullptr},
        {base, "/post2", 1, 302, nullptr},
        {base, "/post2", 1, 303, nullptr},
        {base, "http://other.example:8080/post2", 1, 307, nullptr},
        {base, "http://old.example:8081/post2", 1, 308, nullptr},
        {base, "https://old.example:8080/post2", 1, 308, nullptr},
        // No host, a bad port, a control byte.
        {base, "http:///x", 0, 302, nullptr},
        {base, "http://h.example:99999/x", 0, 302, nullptr},
        {base, "/a\tb", 0, 302, nullptr},
    };
    for (const RedirectCase &c : cases) {
        Url from, next;
        SplitUrl(c.from, &from);
        int followed = HttpResolveRedirect(&from, c.location, c.post, c.status, &next);
        std::string label = std::string(c.from) + " -> " + c.location;
        EXPECT_EQ(followed, c.to != nullptr) << label;
        if (c.to && followed)
            EXPECT_STREQ(next.text, c.to) << label;
    }
}

// A Location that makes the URL longer than its record is refused, not cut,
// in each of its forms.
TEST(HttpResolveRedirect, ALocationTooLongIsRefused)
{
    Url from;
    SplitUrl("http://h.example/a/b.txt", &from);
    const size_t longest = URL_TEXT_SIZE - 1;
    const struct {
        const char *form;
        std::string prefix; // what the resolved URL has before the location's own text
        std::string location;
    } cases[] = {
        {"absolute path", "http://h.example", "/"},
        {"relative", "http://h.example/a/", ""},
        {"network path", "http:", "//h.example/"},
        {"absolute", "", "https://h.example/"},
    };
    for (const auto &c : cases) {
        std::string fits = c.location + std::string(longest - c.prefix.size() - c.location.size(), 'x');
        Url next;
        ASSERT_EQ(HttpResolveRedirect(&from, fits.c_str(), 0, 302, &next), 1) << c.form;
        EXPECT_EQ(next.text, c.prefix + fits) << c.form;
        std::string tooLong = fits + "y";
        EXPECT_EQ(HttpResolveRedirect(&from, tooLong.c_str(), 0, 302, &next), 0) << c.form;
    }
}

TEST(HttpRemoveDotSegments, AsTheUrlRulesRemoveThem)
{
    struct Case {
        const char *path, *removed;
    } cases[] = {
        {"/a/b/c/./../../g", "/a/g"},
        {"/mid/content=5/../6", "/mid/6"},
        {"/../../x", "/x"},
        {"/a/..", "/"},
        {"/a/.", "/a/"},
        {"/a/b/", "/a/b/"},
        {"/.hidden/..x", "/.hidden/..x"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char path[URL_PATH_SIZE];
        std::strcpy(path, c.path);
        HttpRemoveDotSegments(path);
        EXPECT_STREQ(path, c.removed) << c.path;
    }
}

} // namespace
