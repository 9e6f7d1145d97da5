#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""deploy/kubernetes/ parses, and fits deploy/Containerfile and the server:
the Deployment runs the image that the recipe's http build line tags, on
the port the image listens on, with probes on GET /healthz, CPU and memory
requests and limits; the Service selects its pods and port; the autoscaler
scales it on CPU; every base image of the recipe is pinned to a version.

Usage: manifests_test.py SOURCE. Exit 77 (skipped) without PyYAML."""
import os
import re
import sys

try:
    import yaml
except ImportError:
    print("python3-yaml is not installed: skipped")
    sys.exit(77)


def main(src):
    fails = []
    recipe = open(os.path.join(src, "deploy", "Containerfile")).read()
    tag = re.search(r"build -f deploy/Containerfile --target http -t (\S+) \.", recipe)
    if not tag:
        return ["the Containerfile names no tag for its http build"]
    image = tag.group(1)
    for base in re.findall(r"^FROM (\S+)", recipe, re.M):
        if base != "scratch" and not re.fullmatch(r"[\w./-]+:\d+(\.\d+)+(-slim)?(@sha256:[0-9a-f]{64})?", base):
            fails.append(f"base image {base} is not pinned to a version")
    port = re.search(r"^ENV PORT=(\d+)", recipe, re.M)

    kdir = os.path.join(src, "deploy", "kubernetes")
    docs = {}
    for name in sorted(os.listdir(kdir)):
        with open(os.path.join(kdir, name)) as f:
            for doc in yaml.safe_load_all(f):
                docs[doc["kind"]] = doc
    for kind in ("Deployment", "Service", "HorizontalPodAutoscaler", "Kustomization"):
        if kind not in docs:
            fails.append(f"no {kind}")
    if fails:
        return fails
    dep, svc, hpa = docs["Deployment"], docs["Service"], docs["HorizontalPodAutoscaler"]
    listed = set(docs["Kustomization"]["resources"])
    if listed != {n for n in os.listdir(kdir) if n != "kustomization.yaml"}:
        fails.append(f"kustomization.yaml lists {sorted(listed)}")

    pod = dep["spec"]["template"]
    (container,) = pod["spec"]["containers"]
    if container["image"] != image:
        fails.append(f"the Deployment runs {container['image']}, the recipe builds {image}")
    ports = {p["name"]: p["containerPort"] for p in container["ports"]}
    if not port or ports.get("http") != int(port.group(1)):
        fails.append(f"container port {ports}, the image listens on {port and port.group(1)}")
    for probe in ("readinessProbe", "livenessProbe"):
        get = container.get(probe, {}).get("httpGet", {})
        if get.get("path") != "/healthz" or get.get("port") not in ("http", ports.get("http")):
            fails.append(f"{probe}: {get}")
    res = container.get("resources", {})
    for part in ("requests", "limits"):
        for what in ("cpu", "memory"):
            if what not in res.get(part, {}):
                fails.append(f"no {what} in resources.{part}")
    if container.get("securityContext", {}).get("readOnlyRootFilesystem"):
        mounts = {m["mountPath"] for m in container.get("volumeMounts", [])}
        state = re.search(r"MDSAFE_STATE=(\S+)", recipe)
        if not state or state.group(1) not in mounts:
            fails.append("a read-only root, but nothing writable mounted at MDSAFE_STATE")
    labels = pod["metadata"]["labels"]
    if not dep["spec"]["selector"]["matchLabels"].items() <= labels.items():
        fails.append("the Deployment's selector does not match its pods")
    if not svc["spec"]["selector"].items() <= labels.items():
        fails.append("the Service selects other pods")
    for p in svc["spec"]["ports"]:
        if p["targetPort"] not in ports and p["targetPort"] not in ports.values():
            fails.append(f"the Service targets port {p['targetPort']}")
    ref = hpa["spec"]["scaleTargetRef"]
    if (ref["kind"], ref["name"]) != ("Deployment", dep["metadata"]["name"]):
        fails.append(f"the autoscaler scales {ref}")
    if not any(m["type"] == "Resource" and m["resource"]["name"] == "cpu" for m in hpa["spec"]["metrics"]):
        fails.append("the autoscaler does not follow CPU")
    if not fails:
        print(f"deploy/kubernetes: {', '.join(sorted(docs))} parse; the Deployment runs {image}")
    return fails


if __name__ == "__main__":
    problems = main(sys.argv[1])
    for p in problems:
        print("FAIL", p)
    sys.exit(1 if problems else 0)
