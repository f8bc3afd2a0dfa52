// The peer page: a 3DS model given as ?model=URL, framed, lit from the
// camera and turned with the mouse, as three.js's own examples do it.
import * as THREE from 'three';
import { TDSLoader } from 'three/examples/jsm/loaders/TDSLoader.js';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const url = new URLSearchParams(location.search).get('model');
const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(devicePixelRatio);
renderer.setSize(innerWidth, innerHeight);
document.body.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0.2, 0.2, 0.2);
scene.add(new THREE.AmbientLight(0xffffff, 0.6));
const camera = new THREE.PerspectiveCamera(60, innerWidth / innerHeight, 0.01, 1000);
camera.add(new THREE.DirectionalLight(0xffffff, 2.5));
scene.add(camera);
const controls = new OrbitControls(camera, renderer.domElement);
window.picture = { shown: false, firstPictureMs: 0, problem: '' };

const loader = new TDSLoader();
loader.setResourcePath(url.substring(0, url.lastIndexOf('/') + 1));
loader.load(url, (model) => {
  model.rotation.x = -Math.PI / 2; // 3DS is Z up
  const box = new THREE.Box3().setFromObject(model);
  const size = box.getSize(new THREE.Vector3()).length();
  model.position.sub(box.getCenter(new THREE.Vector3()));
  scene.add(model);
  camera.position.set(0, size * 0.35, size);
  camera.near = size / 100;
  camera.far = size * 10;
  camera.updateProjectionMatrix();
  controls.update();
  renderer.render(scene, camera);
  requestAnimationFrame(() => Object.assign(window.picture, { shown: true, firstPictureMs: performance.now() }));
}, undefined, (error) => { window.picture.problem = String(error); });

renderer.setAnimationLoop(() => renderer.render(scene, camera));
addEventListener('resize', () => {
  camera.aspect = innerWidth / innerHeight;
  camera.updateProjectionMatrix();
  renderer.setSize(innerWidth, innerHeight);
});
