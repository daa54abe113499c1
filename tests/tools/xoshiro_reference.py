# The first outputs of splitmix64 (seed 0: its published first value) and of
# xoshiro256** seeded through it, written from the published descriptions;
# random_tree_test.cpp checks the C++ source against these numbers.
M=(1<<64)-1
def sm(x):
    x=(x+0x9e3779b97f4a7c15)&M; z=x
    z=((z^(z>>30))*0xbf58476d1ce4e5b9)&M
    z=((z^(z>>27))*0x94d049bb133111eb)&M
    return x, z^(z>>31)
def rotl(x,k): return ((x<<k)|(x>>(64-k)))&M
def xo(seed,n):
    s=[];x=seed
    for i in range(4):
        x,v=sm(x); s.append(v)
    out=[]
    for i in range(n):
        r=(rotl((s[1]*5)&M,7)*9)&M
        t=(s[1]<<17)&M
        s[2]^=s[0]; s[3]^=s[1]; s[1]^=s[2]; s[0]^=s[3]; s[2]^=t; s[3]=rotl(s[3],45)
        out.append(r)
    return out
print(hex(sm(0)[1]))
print([hex(v) for v in xo(42,3)])
