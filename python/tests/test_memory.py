"""Reading and drawing again and again leaves nothing behind."""

from conftest import gl117, run_python, shared


def test_a_thousand_reads_and_renders_do_not_grow_the_process():
    models = [gl117("gl-16.3ds"), gl117("hall1.3ds"), shared("assimp/cube_with_diffuse_texture.3DS")]
    code = f"""
import os, kv248
models = {models!r}
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
def round(i):
    model = kv248.read(models[i % len(models)])
    positions = [mesh.positions for mesh in model.meshes]
    kv248.render(model, 96, 96, background=None if i % 2 else (0.2, 0.2, 0.2))
    kv248.render(models[i % len(models)], 64, 64)
    try:
        kv248.read("/no/such/model.3ds")
    except kv248.Error:
        pass
for i in range(60):
    round(i)
before = resident()
for i in range(1000):
    round(i)
grown = resident() - before
# More kinds of picture than a thread keeps renderers for: contexts are
# made and let go every time.
for i in range(20):
    kv248.render(models[0], 16 + i % 6, 16)
before = resident()
for i in range(150):
    kv248.render(models[0], 16 + i % 6, 16)
print(grown // 1024, (resident() - before) // 1024)
"""
    status, out, err = run_python(code, timeout=900)
    assert status == 0, err
    grown_kb, remade_kb = (int(word) for word in out.split())
    # A leak of one model or one picture a round would be tens of megabytes.
    assert grown_kb < 16 * 1024, f"grew by {grown_kb} KB over 1000 rounds"
    assert remade_kb < 16 * 1024, f"grew by {remade_kb} KB over 150 contexts made and let go"
