"""What the neighbour-joining scripts share: random distance matrices and
their PHYLIP text."""


def tree_matrix(n, rng, noise=0.0):
    """The path lengths between the n genomes of a random tree (each new genome
    hung in the middle of a random edge, lengths uniform in [0.05, 1]), each
    multiplied by a random factor in 1 +- noise and, when noisy, rounded to six
    decimals. Returns a symmetric list of rows."""
    edges = [(0, n), (1, n), (2, n)]
    inner = n + 1
    for leaf in range(3, n):
        e = rng.randrange(len(edges))
        a, b = edges[e]
        edges[e] = (a, inner)
        edges += [(inner, b), (inner, leaf)]
        inner += 1
    adjacent = {}
    for a, b in edges:
        length = rng.uniform(0.05, 1.0)
        adjacent.setdefault(a, []).append((b, length))
        adjacent.setdefault(b, []).append((a, length))
    d = [[0.0] * n for _ in range(n)]
    for i in range(n):
        dist, todo = {i: 0.0}, [i]
        while todo:
            v = todo.pop()
            for w, length in adjacent[v]:
                if w not in dist:
                    dist[w] = dist[v] + length
                    todo.append(w)
        for j in range(i + 1, n):
            x = dist[j]
            if noise:
                x = round(x * (1 + rng.uniform(-noise, noise)), 6)
            d[i][j] = d[j][i] = x
    return d


def phylip_matrix(names, d):
    """The square matrix as PHYLIP reads it, in bytes: the count, then per row a
    name field of exactly 10 bytes and the distances in shortest exact form."""
    rows = [str(len(d)).encode()]
    for name, row in zip(names, d):
        field = name.encode()
        assert len(field) <= 10, name
        rows.append(field.ljust(10) + " ".join(repr(x) for x in row).encode())
    return b"\n".join(rows) + b"\n"
