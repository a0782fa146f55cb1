"""The program's identity as the build generated it (cmake/Identity.cmake):
BUILD_DIR/identity/identity.json, one dict of names, version and publisher."""
import json
from pathlib import Path


def load(build_dir):
    path = Path(build_dir) / "identity" / "identity.json"
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except OSError as error:
        raise SystemExit(f"cannot read the build's identity {path}: {error}") from error
