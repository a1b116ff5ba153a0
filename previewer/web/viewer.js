// Draws one model handed over by the preview program as Base64 text:
// window.loadSculptory(base64, extension). Everything the model needs comes with that text;
// the page reads no other file and reaches no network.

import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { PLYLoader } from 'three/addons/loaders/PLYLoader.js';
import { STLLoader } from 'three/addons/loaders/STLLoader.js';
import { USDZLoader } from 'three/addons/loaders/USDZLoader.js';

const stage = document.getElementById('stage');
const message = document.getElementById('message');

// What the page did with the last model, for the program that hosts it.
// `error` is what the person reads; `cause` what a loader said, for whoever looks into it.
window.sculptoryPreview = { status: 'waiting', extension: null, byteLength: 0, triangles: 0, error: null, cause: null };

let renderer;
try {
  renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true });
} catch (error) {
  message.textContent = 'This computer cannot draw the preview: its graphics driver offers no WebGL.';
  throw error;
}
renderer.setPixelRatio(window.devicePixelRatio);
renderer.outputColorSpace = THREE.SRGBColorSpace;
stage.appendChild(renderer.domElement);

const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(35, 1, 0.01, 1000);
const controls = new OrbitControls(camera, renderer.domElement);
controls.enableDamping = true;

scene.add(new THREE.HemisphereLight(0xffffff, 0x8d8a85, 1.6));
const key = new THREE.DirectionalLight(0xfff4e5, 2.2);
key.position.set(0.4, 0.6, 0.7);
scene.add(key);
const fill = new THREE.DirectionalLight(0xe5f0ff, 0.9);
fill.position.set(-0.6, 0.2, 0.3);
scene.add(fill);

function resize() {
  const width = stage.clientWidth || 1;
  const height = stage.clientHeight || 1;
  renderer.setSize(width, height, false);
  renderer.domElement.style.width = '100%';
  renderer.domElement.style.height = '100%';
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
}
window.addEventListener('resize', resize);
resize();

renderer.setAnimationLoop(() => {
  controls.update();
  renderer.render(scene, camera);
});

function bytesFromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A reason the page gives in words. Anything else a loader throws ("Invalid typed array
// length: 4", "Unexpected token") means the file is not what its name says.
class PreviewError extends Error {}

const formatNames = { glb: 'a GLB', gltf: 'a glTF', obj: 'an OBJ', stl: 'an STL', ply: 'a PLY', usdz: 'a USDZ' };

function unreadable(extension) {
  const name = formatNames[extension] || `a .${extension}`;
  return `This file could not be read as ${name} model: it is damaged, cut short, or not ${name} file.`;
}

// A text glTF may name its buffers and images only as data: URIs; anything else would be a
// read of another file or a request to a server, which a preview never makes.
function refuseOutsideReferences(json) {
  const outside = [...(json.buffers || []), ...(json.images || [])]
    .filter((entry) => entry.uri !== undefined && !String(entry.uri).startsWith('data:'));
  if (outside.length > 0)
    throw new PreviewError('This glTF file keeps its data in other files, which the preview does not open.');
}

// As deep as the application's readers open: three.js walks its scene graph recursively, and
// a file nested thousands of levels deep would end its walks in a stack overflow.
const kDeepestNesting = 150;

function refuseDeepNesting(json) {
  if (!json || !Array.isArray(json.nodes)) return;
  const roots = (Array.isArray(json.scenes) ? json.scenes : []).flatMap((s) => (s && Array.isArray(s.nodes) ? s.nodes : []));
  const pending = roots.map((node) => [node, 1]);
  const seen = new Set();
  while (pending.length > 0) {
    const [index, depth] = pending.pop();
    const node = json.nodes[index];
    if (!node || seen.has(index)) continue;
    seen.add(index);
    if (depth > kDeepestNesting)
      throw new PreviewError(`This model nests its parts more than ${kDeepestNesting} levels deep, more than Sculptory opens.`);
    for (const child of Array.isArray(node.children) ? node.children : []) pending.push([child, depth + 1]);
  }
}

// The JSON chunk of a binary glTF file, or null when there is none to read.
function glbJson(bytes) {
  if (bytes.length < 20) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(12, true);
  if (view.getUint32(16, true) !== 0x4e4f534a || 20 + length > bytes.length) return null; // "JSON"
  try {
    return JSON.parse(new TextDecoder().decode(bytes.subarray(20, 20 + length)));
  } catch {
    return null; // the loader says what is wrong
  }
}

function defaultMaterial(geometry) {
  return new THREE.MeshStandardMaterial({
    color: geometry.hasAttribute('color') ? 0xffffff : 0xd6d1c9,
    vertexColors: geometry.hasAttribute('color'),
    roughness: 0.7,
    metalness: 0,
    side: THREE.DoubleSide,
  });
}

function meshFromGeometry(geometry) {
  if (!geometry.hasAttribute('normal')) geometry.computeVertexNormals();
  return new THREE.Mesh(geometry, defaultMaterial(geometry));
}

async function parseModel(bytes, extension) {
  const buffer = bytes.buffer;
  switch (extension) {
    case 'glb':
      refuseDeepNesting(glbJson(bytes));
      return (await new GLTFLoader().parseAsync(buffer, '')).scene;
    case 'gltf': {
      const text = new TextDecoder().decode(bytes);
      const json = JSON.parse(text);
      refuseOutsideReferences(json);
      refuseDeepNesting(json);
      return (await new GLTFLoader().parseAsync(text, '')).scene;
    }
    case 'obj':
      return new OBJLoader().parse(new TextDecoder().decode(bytes));
    case 'stl': {
      const mesh = meshFromGeometry(new STLLoader().parse(buffer));
      mesh.rotation.x = -Math.PI / 2; // STL is Z-up
      return mesh;
    }
    case 'ply':
      return meshFromGeometry(new PLYLoader().parse(buffer));
    case 'usdz':
      return new USDZLoader().parse(buffer);
    default:
      throw new PreviewError(`Sculptory cannot preview .${extension} files.`);
  }
}

function countTriangles(object) {
  let triangles = 0;
  object.traverse((node) => {
    if (!node.isMesh || !node.geometry) return;
    const geometry = node.geometry;
    const count = geometry.index ? geometry.index.count : (geometry.attributes.position?.count ?? 0);
    triangles += Math.floor(count / 3);
  });
  return triangles;
}

function frame(object) {
  const box = new THREE.Box3().setFromObject(object);
  if (box.isEmpty()) throw new PreviewError('This file holds no model to show.');
  const sphere = box.getBoundingSphere(new THREE.Sphere());
  const radius = Math.max(sphere.radius, 0.0001);
  const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.08;
  const direction = new THREE.Vector3(0.55, 0.42, 1.0).normalize();
  camera.position.copy(sphere.center).addScaledVector(direction, distance);
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(sphere.center);
  controls.update();
}

window.loadSculptory = async function (base64, extension) {
  const state = window.sculptoryPreview;
  state.status = 'loading';
  state.extension = extension;
  try {
    const bytes = bytesFromBase64(base64);
    state.byteLength = bytes.length;
    if (bytes.length === 0) throw new PreviewError('This file is empty: it holds no model to show.');
    let model;
    try {
      model = await parseModel(bytes, extension);
    } catch (error) {
      if (error instanceof PreviewError) throw error;
      state.cause = String(error && error.message ? error.message : error);
      throw new PreviewError(unreadable(extension));
    }
    model.traverse((node) => {
      if (node.isMesh && node.material && !Array.isArray(node.material)) node.material.side = THREE.DoubleSide;
    });
    scene.add(model);
    frame(model);
    state.triangles = countTriangles(model);
    state.status = 'shown';
    message.textContent = '';
  } catch (error) {
    state.status = 'failed';
    if (error instanceof PreviewError) {
      state.error = error.message;
    } else {
      state.cause = String(error && error.message ? error.message : error);
      state.error = 'The preview could not show this model.';
    }
    message.textContent = state.error;
  }
};
