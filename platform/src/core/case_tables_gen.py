# Generates case_tables.inc: the simple (one unit to one unit) upper- and lower-case mappings of
# the Basic Multilingual Plane from Python's Unicode database, as runs {first, count, delta, stride}.
# Run: python3 case_tables_gen.py > case_tables.inc
import sys
def runs(mapping):
    keys=sorted(mapping)
    out=[]
    i=0
    while i<len(keys):
        s=keys[i]; d=mapping[s]-s
        # try stride 1 then 2
        best=None
        for stride in (1,2):
            n=1
            while s+n*stride in mapping and mapping[s+n*stride]-(s+n*stride)==d: n+=1
            if best is None or n>best[1]: best=(stride,n)
        stride,n=best
        if n==1: stride=1
        out.append((s,n,d,stride))
        covered=set(s+k*stride for k in range(n))
        # remove covered from keys
        keys=[k for k in keys if k not in covered] if stride==2 else keys
        if stride==1:
            i+=n
        else:
            i=keys.index(next(k for k in keys if k>s)) if any(k>s for k in keys) else len(keys)
    return sorted(out)
up={};lo={}
for c in range(0x10000):
    if 0xD800<=c<=0xDFFF: continue
    ch=chr(c)
    u=ch.upper()
    if len(u)!=1: u=ch.title()
    if len(u)==1 and u!=ch and ord(u)<0x10000: up[c]=ord(u)
    l=ch.lower()
    if len(l)==1 and l!=ch and ord(l)<0x10000: lo[c]=ord(l)
lo[0x130]=0x69
for name,m in (("kUpperRuns",up),("kLowerRuns",lo)):
    r=runs(m)
    # verify
    chk={}
    for s,n,d,st in r:
        for k in range(n): chk[s+k*st]=s+k*st+d
    assert chk==m,(name)
    print("constexpr CaseRun %s[] = {"%name)
    line="   "
    for s,n,d,st in r:
        item=" {0x%04X, %d, %d, %d},"%(s,n,d,st)
        if len(line)+len(item)>100:
            print(line); line="   "
        line+=item
    print(line); print("};")
    print("// %d code points in %d runs"%(len(m),len(r)),file=sys.stderr)
