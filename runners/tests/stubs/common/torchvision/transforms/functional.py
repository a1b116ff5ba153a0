"""The one function of torchvision.transforms.functional that code imports through the old
functional_tensor module."""


def rgb_to_grayscale(img, num_output_channels=1):
    return img
