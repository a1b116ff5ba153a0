"""Where locking and building a pack fetches from, and how each file is checked: what the
application lists before it makes a pack on the user's computer.

Every address the lock step reaches comes from the resolved recipe: the Python distribution,
the upstream sources, requirements named by address, the pages of links (find_links) and the
package indexes, with the host an index serves its files from where that is another one.
What is checked differs by kind of source:
  "pinned"     the recipe names the file's SHA-256 (or its address carries one); the file
               must match it.
  "published"  the package index lists a SHA-256 for each file; the file must match it.
  "recorded"   nothing is published (an archive of a repository at a commit, a page of links
               without digests): the lock records the SHA-256 of what it downloaded.
Whatever the kind, a build takes only files that match the digests in the lock.
"""
import urllib.parse

PINNED, PUBLISHED, RECORDED = "pinned", "published", "recorded"
# Package indexes whose pages link to files on another host.
INDEX_FILE_HOSTS = {"pypi.org": "https://files.pythonhosted.org/"}


def _host(address):
    """The host (and port) of an address, lower case; "" for a file on this computer."""
    parsed = urllib.parse.urlparse(address)
    if parsed.scheme in ("", "file"):
        return ""
    return parsed.netloc.rpartition("@")[2].lower()


def _source(address, what, kind, check):
    return {"url": address, "host": _host(address), "what": what, "kind": kind, "check": check}


def _carries_digest(address):
    return "sha256=" in urllib.parse.urlparse(address).fragment


def fetch_sources(resolved):
    """Every source of a resolved recipe, in the order the lock step fetches from them:
    [{"url", "host", "what", "kind", "check"}]."""
    sources = [_source(resolved["python"]["url"], "Python", "python", PINNED)]
    upstreams = [(resolved["upstream"], "the engine\u2019s source")]
    upstreams += [(extra, extra["name"]) for extra in resolved["extraUpstreams"]]
    for upstream, what in upstreams:
        sources.append(_source(upstream["url"], what, "upstream", PINNED if upstream["sha256"] else RECORDED))
    for requirement in resolved["requirements"]:
        name, at, address = requirement.partition(" @ ")
        if at:
            address = address.split(";")[0].strip()
            sources.append(_source(address, name.strip(), "address", PINNED if _carries_digest(address) else RECORDED))
    # A page lists links; where it lists a digest beside one pip checks that too, but the lock
    # relies on what it downloaded.
    sources += [_source(page, "package page", "page", RECORDED) for page in resolved["findLinks"]]
    for index in resolved["indexUrls"]:
        sources.append(_source(index, "package index", "index", PUBLISHED))
        files = INDEX_FILE_HOSTS.get(_host(index))
        if files:
            sources.append(_source(files, "the package index\u2019s files", "index-files", PUBLISHED))
    return sources
