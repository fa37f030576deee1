// The password generator and its panel.
export { GeneratorPanel } from './GeneratorPanel';
export { DEFAULT_GENERATOR_SETTINGS, generatePassword, type GeneratorSettings } from './generator';
